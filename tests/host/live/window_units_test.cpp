// The window host's pure pieces: its settings and choice of host, the picture's geometry, the
// sharp scaler, the frame comparison that saves presents, and the terminal host's cells.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "host/common/render.h"
#include "host/live/frame_slot.h"
#include "host/live/host_select.h"
#include "host/live/terminal/ansi.h"
#include "host/live/terminal/terminal_host.h"
#include "host/live/window/sharp_scaler.h"
#include "host/live/window/window_host.h"

namespace host {
namespace {

// --- Settings and the choice of host ----------------------------------------------------------

struct SettingsCase {
  // A name missing from the map is unset, which the lookup below reports as null; a name mapped to
  // "" is set but empty.
  std::map<std::string, std::string> environment;
  HostKind host;
  bool fullscreen;
  int scale;
  AudioMode audio;
  int warnings;
};

// Each variable that cannot be read falls back by itself and adds one warning, so the row with
// three bad values expects 3. Scale 16 is accepted while 0 and 17 are not, and "3x" fails because
// the whole text has to be a number.
TEST(HostSettings, ReadFromTheEnvironmentWithDefaultsForWhatCannotBeRead) {
  const SettingsCase cases[] = {
      {{}, HostKind::kAuto, false, 3, AudioMode::kFiltered, 0},
      {{{"VORINTRO_HOST", "terminal"},
        {"VORINTRO_FULLSCREEN", "1"},
        {"VORINTRO_SCALE", "2"},
        {"VORINTRO_AUDIO", "raw"}},
       HostKind::kTerminal,
       true,
       2,
       AudioMode::kRaw,
       0},
      {{{"VORINTRO_HOST", "headless"}, {"VORINTRO_AUDIO", "off"}, {"VORINTRO_SCALE", "16"}},
       HostKind::kHeadless,
       false,
       16,
       AudioMode::kOff,
       0},
      {{{"VORINTRO_HOST", "window"}, {"VORINTRO_FULLSCREEN", "0"}, {"VORINTRO_AUDIO", "filtered"}},
       HostKind::kWindow,
       false,
       3,
       AudioMode::kFiltered,
       0},
      // Empty is unset.
      {{{"VORINTRO_HOST", ""}, {"VORINTRO_SCALE", ""}},
       HostKind::kAuto,
       false,
       3,
       AudioMode::kFiltered,
       0},
      {{{"VORINTRO_HOST", "tv"}, {"VORINTRO_FULLSCREEN", "yes"}, {"VORINTRO_AUDIO", "loud"}},
       HostKind::kAuto,
       false,
       3,
       AudioMode::kFiltered,
       3},
      {{{"VORINTRO_SCALE", "0"}}, HostKind::kAuto, false, 3, AudioMode::kFiltered, 1},
      {{{"VORINTRO_SCALE", "17"}}, HostKind::kAuto, false, 3, AudioMode::kFiltered, 1},
      {{{"VORINTRO_SCALE", "3x"}}, HostKind::kAuto, false, 3, AudioMode::kFiltered, 1},
      {{{"VORINTRO_SCALE", "-2"}}, HostKind::kAuto, false, 3, AudioMode::kFiltered, 1},
  };
  for (const SettingsCase& c : cases) {
    std::vector<std::string> warnings;
    HostSettings s = ParseHostSettings(
        [&](const char* name) -> const char* {
          auto it = c.environment.find(name);
          // The pointer leads into the table's own string, which outlives the call.
          return it == c.environment.end() ? nullptr : it->second.c_str();
        },
        &warnings);
    // Printing the whole map tells which row failed, since the rows have no names.
    std::string where = ::testing::PrintToString(c.environment);
    EXPECT_EQ(s.host, c.host) << where;
    EXPECT_EQ(s.fullscreen, c.fullscreen) << where;
    EXPECT_EQ(s.scale, c.scale) << where;
    EXPECT_EQ(s.audio, c.audio) << where;
    EXPECT_EQ(static_cast<int>(warnings.size()), c.warnings) << where;
  }
}

// The three variables that are unset must add no warning, hence exactly one in the list.
TEST(HostSettings, AWarningNamesTheVariableAndItsValue) {
  std::vector<std::string> warnings;
  ParseHostSettings(
      [](const char* name) -> const char* {
        // Wrapping the name in a string compares its text; == on two char pointers would compare
        // addresses.
        return std::string(name) == "VORINTRO_SCALE" ? "huge" : nullptr;
      },
      &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("VORINTRO_SCALE=huge"), std::string::npos) << warnings[0];
}

// The fallback only goes downwards: a requested terminal stays a terminal even where a display
// exists, and headless is always granted without a notice. For kAuto the window is the expected
// result, so landing on the terminal already calls for a notice.
TEST(ChooseHost, FallsBackFromTheWindowToTheTerminalToHeadlessAndSaysSo) {
  struct Case {
    HostKind requested;
    bool display, terminal;
    HostKind chosen;
    bool notice;
  };
  const Case cases[] = {
      {HostKind::kAuto, true, true, HostKind::kWindow, false},
      {HostKind::kAuto, true, false, HostKind::kWindow, false},
      {HostKind::kAuto, false, true, HostKind::kTerminal, true},
      {HostKind::kAuto, false, false, HostKind::kHeadless, true},
      {HostKind::kWindow, false, true, HostKind::kTerminal, true},
      {HostKind::kWindow, false, false, HostKind::kHeadless, true},
      {HostKind::kTerminal, true, true, HostKind::kTerminal, false},
      {HostKind::kTerminal, false, false, HostKind::kHeadless, true},
      {HostKind::kHeadless, true, true, HostKind::kHeadless, false},
  };
  for (const Case& c : cases) {
    // The middle field is the reason there is no display, so it is empty when there is one.
    HostEnvironment environment{c.display, c.display ? "" : "no X", c.terminal};
    HostChoice choice = ChooseHost(c.requested, environment);
    std::string where = std::to_string(static_cast<int>(c.requested)) + " display " +
                        std::to_string(c.display) + " terminal " + std::to_string(c.terminal);
    EXPECT_EQ(choice.kind, c.chosen) << where;
    EXPECT_EQ(!choice.notice.empty(), c.notice) << where << ": " << choice.notice;
    // The notice has to stay on one line.
    EXPECT_EQ(choice.notice.find('\n'), std::string::npos);
  }
  // The notice must carry both the reason passed in and the host chosen instead.
  HostChoice choice = ChooseHost(HostKind::kAuto, {false, "no X", true});
  EXPECT_NE(choice.notice.find("no X"), std::string::npos) << choice.notice;
  EXPECT_NE(choice.notice.find("terminal"), std::string::npos) << choice.notice;
}

// The first flag contributes x11, the second wayland and the third kmsdrm, joined by commas in
// that order; with none set the list is empty.
TEST(ChooseHost, VideoDriversAreThoseWithADisplayToReach) {
  EXPECT_EQ(VideoDriverCandidates(true, false, false), "x11");
  EXPECT_EQ(VideoDriverCandidates(true, true, false), "x11,wayland");
  EXPECT_EQ(VideoDriverCandidates(false, true, true), "wayland,kmsdrm");
  EXPECT_EQ(VideoDriverCandidates(false, false, true), "kmsdrm");
  EXPECT_EQ(VideoDriverCandidates(false, false, false), "");
}

// --- Geometry ---------------------------------------------------------------------------------

TEST(WindowGeometry, TheWindowStartsAtItsScaleOrTheLargestThatFitsTheScreen) {
  struct Case {
    int scale;
    // Scale counts steps of 320 x 240, so 3 gives 960 x 720. Some height is held back from the
    // usable area: on 3840 x 2160 a scale of 9 would be exactly 2160 high, yet 8 is expected, and
    // on 300 x 200 the picture is 168 high although 200 would still leave it narrow enough.
    PixelSize usable, expected;
  };
  const Case cases[] = {
      {3, {0, 0}, {960, 720}},        // screen unknown
      {3, {1920, 1080}, {960, 720}},  // fits
      {3, {1024, 768}, {960, 720}},   // fits with its title bar
      {3, {800, 600}, {640, 480}},    // one step down
      {16, {3840, 2160}, {2560, 1920}}, {1, {1280, 1024}, {320, 240}},
      {1, {300, 200}, {224, 168}},  // smaller than scale 1: the largest 4:3 that fits
  };
  for (const Case& c : cases) {
    PixelSize size = StartingWindowSize(c.scale, c.usable);
    EXPECT_EQ(size.width, c.expected.width) << c.scale << " on " << c.usable.width;
    EXPECT_EQ(size.height, c.expected.height) << c.scale << " on " << c.usable.width;
  }
}

// The shorter fit decides the size and the rest is halved. For 1920 x 1080 the width is 1080 * 4 /
// 3 = 1440 and x is (1920 - 1440) / 2 = 240. At 961 the one spare pixel halves to 0. An empty
// output must give an empty rectangle.
TEST(WindowGeometry, ThePictureIsTheLargestCentred43Rectangle) {
  struct Case {
    PixelSize output;
    PixelRect expected;
  };
  const Case cases[] = {
      {{960, 720}, {0, 0, 960, 720}},   {{1920, 1080}, {240, 0, 1440, 1080}},  // pillarboxed
      {{800, 800}, {0, 100, 800, 600}},                                        // letterboxed
      {{961, 720}, {0, 0, 960, 720}},  // an odd pixel left over stays at the right
      {{0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    PixelRect r = LetterboxRect(c.output);
    EXPECT_EQ(r.x, c.expected.x) << c.output.width << "x" << c.output.height;
    EXPECT_EQ(r.y, c.expected.y) << c.output.width << "x" << c.output.height;
    EXPECT_EQ(r.width, c.expected.width) << c.output.width << "x" << c.output.height;
    EXPECT_EQ(r.height, c.expected.height) << c.output.width << "x" << c.output.height;
  }
}

// Each axis gets its own factor, the picture's size over the source's rounded up and at least 1.
// From 320 x 200 to 960 x 720 that is 3 across and, as 720 / 200 is 3.6, 4 down, giving 960 x 800.
TEST(WindowGeometry, ThePrescaleIsTheSmallestWholeFactorReachingThePicture) {
  struct Case {
    PixelSize source, picture, expected;
  };
  const Case cases[] = {
      {{320, 200}, {960, 720}, {960, 800}},
      {{720, 400}, {960, 720}, {1440, 800}},
      {{320, 200}, {640, 480}, {640, 600}},
      {{720, 400}, {640, 480}, {720, 800}},  // narrower than the source: no prescale across
      {{320, 200}, {320, 240}, {320, 400}},
  };
  for (const Case& c : cases) {
    PixelSize p = PrescaleSize(c.source, c.picture);
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
  }
}

// --- The sharp scaler -------------------------------------------------------------------------

// What the graphics processor computes: the image blown up by whole factors, nearest neighbour,
// then sampled bilinearly at each target pixel's centre (edges clamped).
std::vector<std::uint32_t> ReferenceSharpScale(const std::vector<std::uint32_t>& src, int sw,
                                               int sh, int dw, int dh) {
  // The factors come from PrescaleSize, whose results the geometry test above pins down. The
  // divisions below are exact because it returns whole multiples of the source.
  PixelSize pre = PrescaleSize({sw, sh}, {dw, dh});
  int kx = pre.width / sw, ky = pre.height / sh;
  // Reads one channel of the blown-up image without building it: with ky = 4, rows 228 to 231 all
  // come from source row 57. Channel 0 is bits 16-23 and channel 2 is bits 0-7.
  auto prescaled = [&](int x, int y, int channel) {
    std::uint32_t p = src[static_cast<std::size_t>(y / ky) * sw + x / kx];
    return static_cast<double>((p >> (16 - 8 * channel)) & 0xFF);
  };
  std::vector<std::uint32_t> out(static_cast<std::size_t>(dw) * dh);
  for (int j = 0; j < dh; ++j) {
    // Adding 0.5 takes the centre of the target row, and subtracting it again turns the position
    // into a row index. With 800 prescaled rows for 720, target row 0 samples at 0.5 * 800 / 720 -
    // 0.5, about 0.056, so mostly row 0 with a little of row 1.
    double y = std::clamp((j + 0.5) * pre.height / dh - 0.5, 0.0, pre.height - 1.0);
    // On the last row there is no row below, so y1 repeats y0 instead of reading past the image.
    int y0 = static_cast<int>(std::floor(y)), y1 = std::min(y0 + 1, pre.height - 1);
    double fy = y - y0;
    for (int i = 0; i < dw; ++i) {
      double x = std::clamp((i + 0.5) * pre.width / dw - 0.5, 0.0, pre.width - 1.0);
      int x0 = static_cast<int>(std::floor(x)), x1 = std::min(x0 + 1, pre.width - 1);
      double fx = x - x0;
      std::uint32_t pixel = 0;
      for (int c = 0; c < 3; ++c) {
        double top = prescaled(x0, y0, c) * (1 - fx) + prescaled(x1, y0, c) * fx;
        double bottom = prescaled(x0, y1, c) * (1 - fx) + prescaled(x1, y1, c) * fx;
        // The weights add up to 1, so the rounded value stays within 0-255 and cannot spill into
        // the next channel. This is the only rounding in the reference.
        auto v = static_cast<std::uint32_t>(std::lround(top * (1 - fy) + bottom * fy));
        pixel |= v << (16 - 8 * c);
      }
      out[static_cast<std::size_t>(j) * dw + i] = pixel;
    }
  }
  return out;
}

// Channels are compared one by one, because a red value off by 1 would differ by 65536 as a whole
// word. The casts to int keep the subtraction from wrapping below zero. The top byte is ignored.
int LargestChannelDifference(std::uint32_t a, std::uint32_t b) {
  int largest = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    largest = std::max(largest, d);
  }
  return largest;
}

// Noise makes neighbouring pixels differ, so sampling the wrong one shows up; the fixed seed gives
// the same image on every run.
std::vector<std::uint32_t> TestImage(int w, int h) {
  std::vector<std::uint32_t> image(static_cast<std::size_t>(w) * h);
  std::uint32_t state = 12345;
  for (std::uint32_t& p : image) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a short period, so the pixel is taken from the
    // bits above them. The top byte stays zero.
    p = (state >> 8) & 0xFFFFFF;
  }
  return image;
}

TEST(SharpScaler, GivesThePrescaledBilinearPicture) {
  struct Case {
    int sw, sh, dw, dh;
  };
  // The two small cases have uneven ratios, and the last shrinks the image, so its prescale factor
  // is 1 both ways.
  const Case cases[] = {
      {320, 200, 960, 720}, {720, 400, 960, 720}, {320, 200, 640, 480},
      {720, 400, 640, 480}, {4, 3, 10, 7},        {5, 4, 3, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> src = TestImage(c.sw, c.sh);
    std::vector<std::uint32_t> expected = ReferenceSharpScale(src, c.sw, c.sh, c.dw, c.dh);
    // The filler makes pixels the scaler fails to write stand out from the expected ones.
    std::vector<std::uint32_t> got(expected.size(), 0xDEADBEEF);
    SharpScaler scaler(c.sw, c.sh, c.dw, c.dh);
    scaler.Scale(src.data(), got.data(), c.dw);
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      worst = std::max(worst, LargestChannelDifference(got[i], expected[i]));
    }
    // Two steps out of 255 leave room for the scaler to round differently from the reference's
    // double arithmetic.
    EXPECT_LE(worst, 2) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
  }
}

// At exactly twice the size the prescaled image is the target itself: each sample lands on a pixel
// with no weight on its neighbour, so no tolerance is allowed here.
TEST(SharpScaler, WholeFactorsCopyPixelsExactly) {
  std::vector<std::uint32_t> src = TestImage(320, 200);
  std::vector<std::uint32_t> got(640 * 400);
  SharpScaler scaler(320, 200, 640, 400);
  scaler.Scale(src.data(), got.data(), 640);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(got[y * 640 + x], src[(y / 2) * 320 + x / 2]) << x << "," << y;
    }
  }
}

TEST(SharpScaler, ALaterImageRedrawsOnlyTheRowsItChanged) {
  // The pitch is wider than the picture, so each row ends in 40 pixels of padding, which the
  // comparison of whole buffers includes.
  const int sw = 320, sh = 200, dw = 960, dh = 720, pitch = 1000;
  std::vector<std::uint32_t> first = TestImage(sw, sh), second = first;
  // Flipping the green bits guarantees that the pixel differs, whatever the noise put there.
  second[57 * sw + 100] ^= 0x00FF00;  // one pixel on row 57
  SharpScaler scaler(sw, sh, dw, dh);
  std::vector<std::uint32_t> target(static_cast<std::size_t>(pitch) * dh, 0);
  scaler.Scale(first.data(), target.data(), pitch);
  // The scaler compares with the image it was last given and leaves unchanged rows alone, so this
  // call needs the same target, still holding the first picture.
  SharpScaler::Rows rows = scaler.Scale(second.data(), target.data(), pitch, false);

  // A scaler with no earlier image draws everything, which gives the result the partial redraw has
  // to match.
  SharpScaler fresh(sw, sh, dw, dh);
  std::vector<std::uint32_t> whole(static_cast<std::size_t>(pitch) * dh, 0);
  fresh.Scale(second.data(), whole.data(), pitch);
  EXPECT_EQ(target, whole);
  // Row 57 is prescaled rows 228-231 of 800; target row j samples at (j + 0.5) * 800 / 720 -
  // 0.5, so rows 205 (blending rows 56 and 57) to 208 (blending 57 and 58) take from it.
  EXPECT_EQ(rows.first, 205);
  // The end is one past the last redrawn row, so 205 to 209 means four rows.
  EXPECT_EQ(rows.end, 209);

  rows = scaler.Scale(second.data(), target.data(), pitch, false);
  // Only the length is checked, since an empty range may start anywhere.
  EXPECT_EQ(rows.end - rows.first, 0);  // nothing changed
}

// --- Which frames show something new ----------------------------------------------------------

struct FrameFixture {
  std::array<std::uint8_t, platform::kGraphicsBytes> pixels{};
  // Two bytes for each cell, the character and then its attribute, row by row.
  std::array<std::uint8_t, platform::kTextColumns * platform::kTextRows * 2> cells{};
  std::array<std::uint8_t, platform::kDacBytes> dac{};

  // The frame points into the fixture's arrays, so the fixture must outlive it, and later changes
  // to the arrays show through it.
  platform::Frame Graphics() const {
    platform::Frame f;
    f.mode = platform::kModeGraphics;
    f.pixels = pixels.data();
    f.dac = dac.data();
    return f;
  }
  platform::Frame Text(std::int64_t frames_in_mode, int cursor_row) const {
    platform::Frame f;
    f.mode = platform::kModeText;
    f.cells = cells.data();
    f.dac = dac.data();
    f.attribute_palette = platform::kTextAttributePalette.data();
    f.cursor_row = cursor_row;
    f.cursor_column = 5;
    f.cursor_start_line = 13;
    f.cursor_end_line = 14;
    // Both blink phases are worked out from this count, so tests pick a phase by choosing it.
    f.frames_in_mode = frames_in_mode;
    return f;
  }
};

TEST(FramesLookAlike, OnlyWhatTheScreenShowsCounts) {
  FrameFixture a, b;
  EXPECT_TRUE(FramesLookAlike(a.Graphics(), b.Graphics()));
  // The last pixel of 320 x 200, so a comparison that stops early would miss it; dac[767] below
  // does the same for the palette.
  b.pixels[63'999] = 1;
  EXPECT_FALSE(FramesLookAlike(a.Graphics(), b.Graphics()));
  b = a;
  b.dac[767] = 1;
  EXPECT_FALSE(FramesLookAlike(a.Graphics(), b.Graphics()));
  EXPECT_FALSE(FramesLookAlike(a.Graphics(), a.Text(0, 3)));

  // Text: the cursor's blink phase (8 frames shown, 8 hidden) matters only while it is seen.
  EXPECT_TRUE(FramesLookAlike(a.Text(0, 3), a.Text(7, 3)));
  EXPECT_FALSE(FramesLookAlike(a.Text(0, 3), a.Text(8, 3)));
  EXPECT_TRUE(FramesLookAlike(a.Text(0, 25), a.Text(8, 25)));  // parked below the screen
  EXPECT_FALSE(FramesLookAlike(a.Text(0, 3), a.Text(0, 4)));
  // Frame 8 is in the cursor's hidden phase and frame 0 in its shown phase. A start line below the
  // end line draws no cursor at all, so the two must still look alike.
  platform::Frame hidden_shape = a.Text(8, 3);
  hidden_shape.cursor_start_line = 15;
  hidden_shape.cursor_end_line = 0;
  platform::Frame hidden_shape_later = hidden_shape;
  hidden_shape_later.frames_in_mode = 0;
  EXPECT_TRUE(FramesLookAlike(hidden_shape, hidden_shape_later));

  // The character blink (16 and 16) matters only when a cell blinks.
  EXPECT_TRUE(FramesLookAlike(a.Text(0, 25), a.Text(16, 25)));
  b = a;
  // An odd index is an attribute, here that of cell 50, and its bit 7 makes the cell blink. The
  // character there is still 0, so the attribute alone decides. Frames 0 to 15 share a phase and
  // 16 starts the next.
  b.cells[101] = 0x87;
  EXPECT_FALSE(FramesLookAlike(b.Text(0, 25), b.Text(16, 25)));
  EXPECT_TRUE(FramesLookAlike(b.Text(0, 25), b.Text(15, 25)));
  EXPECT_FALSE(FramesLookAlike(a.Text(0, 25), b.Text(0, 25)));
}

// --- The terminal host's cells ----------------------------------------------------------------

TEST(TerminalPicture, IsTheLargest43PictureOfSquarePixels) {
  // A cell shows two pixels, one above the other, so 80 x 24 cells are 80 x 48 pixels: 48 high
  // allows 64 across. At 40 x 100 the width limits instead, 30 pixels high or 15 rows. A 1 x 1
  // terminal still gets one cell, while a side of 0 gives nothing.
  struct Case {
    int columns, rows;
    PixelSize expected;
  };
  const Case cases[] = {
      {80, 24, {64, 24}},  {100, 30, {80, 30}}, {200, 50, {133, 50}},
      {40, 100, {40, 15}}, {1, 1, {1, 1}},      {0, 5, {0, 0}},
  };
  for (const Case& c : cases) {
    PixelSize cells = TerminalPictureCells(c.columns, c.rows);
    EXPECT_EQ(cells.width, c.expected.width) << c.columns << "x" << c.rows;
    EXPECT_EQ(cells.height, c.expected.height) << c.columns << "x" << c.rows;
  }
}

TEST(TerminalPicture, TwoPixelRowsMakeACellRowAndOnlyChangesAreSent) {
  // 2 x 3 pixels: red black / red white / blue black. The odd last row gets black below it.
  const std::uint8_t rgb[] = {255, 0, 0,   0,   0,   0,    //
                              255, 0, 0,   255, 255, 255,  //
                              0,   0, 255, 0,   0,   0};
  HalfBlockPicture picture = ToHalfBlocks(rgb, 2, 3);
  ASSERT_EQ(picture.columns, 2);
  ASSERT_EQ(picture.rows, 2);
  // Cells run row by row: the upper halves come from pixel rows 0 and 2, the lower ones from row 1
  // and the black filler.
  EXPECT_EQ(picture.upper, (std::vector<std::uint32_t>{0xFF0000, 0x000000, 0x0000FF, 0x000000}));
  EXPECT_EQ(picture.lower, (std::vector<std::uint32_t>{0xFF0000, 0xFFFFFF, 0x000000, 0x000000}));

  std::string out;
  // With no earlier picture every cell is sent. Row 5 and column 7, counted from 1, are the top
  // left corner.
  AppendPictureUpdate(nullptr, picture, 5, 7, out);
  // The half block paints its upper half in the foreground and its lower half in the background.
  // The cursor is moved once per row, because printing a cell already advances it.
  EXPECT_EQ(out,
            "\x1b[5;7H"
            "\x1b[48;2;255;0;0m "                                 // one colour: a space
            "\x1b[38;2;0;0;0m\x1b[48;2;255;255;255m\xE2\x96\x80"  // upper black, lower white
            "\x1b[6;7H"
            "\x1b[38;2;0;0;255m\x1b[48;2;0;0;0m\xE2\x96\x80"
            " ");  // black on black: the background is set already

  out.clear();
  AppendPictureUpdate(&picture, picture, 5, 7, out);
  EXPECT_EQ(out, "");

  HalfBlockPicture next = picture;
  // Index 3 is the second cell of the second row, which puts it at row 5 + 1 and column 7 + 1.
  // Both halves match, so a space is enough.
  next.upper[3] = next.lower[3] = 0xFFFFFF;
  out.clear();
  AppendPictureUpdate(&picture, next, 5, 7, out);
  EXPECT_EQ(out, "\x1b[6;8H\x1b[48;2;255;255;255m ");
}

TEST(TerminalText, TheTextScreenGoesOutAsCharactersInTheirColours) {
  FrameFixture f;
  // The fixture starts as zeros, black on black, so the screen is first filled with grey spaces.
  for (std::size_t i = 0; i < f.cells.size(); i += 2) f.cells[i] = ' ', f.cells[i + 1] = 0x07;
  f.cells[0] = 'A', f.cells[1] = 0x02;   // green on black
  f.cells[2] = 0xC4, f.cells[3] = 0x1A;  // the streak's line, light green on blue
  f.cells[6] = 'B', f.cells[7] = 0x82;   // blinking green
  std::array<std::uint8_t, platform::kDacBytes> dac{};
  for (int i = 0; i < 64; ++i) {  // the text mode's 64 colours
    // Bits 0-2 of the index add 0x2A to blue, green and red, and bits 3-5 add 0x15 to the same
    // three. Entry 2 is thus green 0x2A, shown as 0xAA once 6 bits widen to 8; entry 58 is 0x15,
    // 0x3F, 0x15, shown as 0x55FF55.
    dac[i * 3] = static_cast<std::uint8_t>(((i >> 2) & 1) * 0x2A + ((i >> 5) & 1) * 0x15);
    dac[i * 3 + 1] = static_cast<std::uint8_t>(((i >> 1) & 1) * 0x2A + ((i >> 4) & 1) * 0x15);
    dac[i * 3 + 2] = static_cast<std::uint8_t>((i & 1) * 0x2A + ((i >> 3) & 1) * 0x15);
  }
  f.dac = dac;
  platform::Frame frame = f.Text(0, 0);
  frame.cursor_column = 2;

  TextScreen screen = ToTextScreen(frame);
  ASSERT_EQ(screen.cells.size(), 2000u);
  EXPECT_EQ(screen.cells[0], (TextScreen::Cell{U'A', 0x00AA00, 0x000000}));
  // Code 0xC4 has to arrive as the Unicode horizontal line, not as the character with that number.
  EXPECT_EQ(screen.cells[1], (TextScreen::Cell{U'\u2500', 0x55FF55, 0x0000AA}));
  EXPECT_EQ(screen.cells[3].ch, U'B');
  EXPECT_EQ(screen.cursor_row, 0);
  EXPECT_EQ(screen.cursor_column, 2);
  frame.frames_in_mode = 16;  // the blink's hidden phase
  EXPECT_EQ(ToTextScreen(frame).cells[3].ch, U' ');
  // At frame 16 the cursor's own blink is in a shown phase again, so the -1 comes from the row
  // alone.
  frame.cursor_row = 25;  // parked below the screen
  EXPECT_EQ(ToTextScreen(frame).cursor_row, -1);

  std::string out;
  AppendTextUpdate(nullptr, screen, 3, 11, out);
  // Finding the text at position 0 means the output starts with it; the remaining cells are not
  // spelled out.
  EXPECT_EQ(out.rfind("\x1b[3;11H\x1b[38;2;0;170;0m\x1b[48;2;0;0;0mA"
                      "\x1b[38;2;85;255;85m\x1b[48;2;0;0;170m\xE2\x94\x80",
                      0),
            0u)
      << out.substr(0, 80);
  // Row 3 + 0 and column 11 + 2. It has to come last, because drawing cells moves the terminal's
  // cursor.
  const std::string cursor = "\x1b[3;13H\x1b[?25h";  // the terminal's cursor on its cell
  EXPECT_EQ(out.substr(out.size() - cursor.size()), cursor);

  TextScreen next = screen;
  // The last cell of the top row, at column 11 + 79 = 90. The cursor has not moved on the screen,
  // but writing the Z displaced it, so it is put back.
  next.cells[79].ch = U'Z';
  out.clear();
  AppendTextUpdate(&screen, next, 3, 11, out);
  EXPECT_EQ(out, "\x1b[3;90H\x1b[38;2;170;170;170m\x1b[48;2;0;0;0mZ\x1b[3;13H\x1b[?25h");
  out.clear();
  AppendTextUpdate(&next, next, 3, 11, out);
  EXPECT_EQ(out, "");
  TextScreen hidden = next;
  // No cell differs, so hiding the cursor is all that is sent.
  hidden.cursor_row = hidden.cursor_column = -1;
  out.clear();
  AppendTextUpdate(&next, hidden, 3, 11, out);
  EXPECT_EQ(out, "\x1b[?25l");
}

}  // namespace
}  // namespace host
