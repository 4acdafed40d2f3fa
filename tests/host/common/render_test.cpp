#include "host/common/render.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/dac.h"

namespace host {
namespace {

using platform::Frame;

// A font whose every glyph row is `bits`, so a cell's dots are easy to predict.
Font UniformFont(std::uint8_t bits) {
  Font font;
  for (int code = 0; code < 256; ++code) {
    for (int row = 0; row < kGlyphHeight; ++row) {
      font.SetGlyphRow(static_cast<std::uint8_t>(code), row, bits);
    }
  }
  return font;
}

// A text screen with one cell set at (0, 0), the rest code 0 on attribute 0.
struct TextScreen {
  std::array<std::uint8_t, platform::kTextColumns * platform::kTextRows * 2> cells{};
  std::array<std::uint8_t, platform::kDacBytes> dac{};
  // Distinct from the standard table, so a test sees that this one is used.
  std::array<std::uint8_t, 16> palette = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                          0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
  Frame frame;

  TextScreen(std::uint8_t ch, std::uint8_t attr) {
    cells[0] = ch;
    cells[1] = attr;
    frame.mode = platform::kModeText;
    frame.cells = cells.data();
    frame.dac = dac.data();
    frame.attribute_palette = palette.data();
    frame.cursor_row = 25;  // off the screen unless a test moves it
    frame.cursor_start_line = 13;
    frame.cursor_end_line = 14;
  }
  IndexedImage Render(const Font& font) const {
    IndexedImage image;
    RenderIndices(frame, font, image);
    return image;
  }
};

std::uint8_t Dot(const IndexedImage& image, int x, int y) {
  return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

TEST(RenderText, ImageIs720By400) {
  TextScreen screen(0, 0);
  IndexedImage image = screen.Render(Font());
  EXPECT_EQ(image.width, 720);
  EXPECT_EQ(image.height, 400);
  EXPECT_EQ(image.pixels.size(), 720u * 400u);
}

// The ninth dot repeats the eighth only for the line-drawing codes C0h-DFh.
TEST(RenderText, NinthColumnRepeatsEighthOnlyForLineDrawingCodes) {
  struct Case {
    std::uint8_t ch;
    bool repeated;
  };
  const Case cases[] = {{0x41, false}, {0xBF, false}, {0xC0, true},
                        {0xC4, true},  {0xDF, true},  {0xE0, false}};
  Font font = UniformFont(0x81);  // leftmost and eighth dot set
  for (const Case& c : cases) {
    TextScreen screen(c.ch, 0x4A);  // light green (A) on red (4)
    IndexedImage image = screen.Render(font);
    std::uint8_t fg = screen.palette[0xA], bg = screen.palette[0x4];
    for (int y = 0; y < 16; ++y) {
      EXPECT_EQ(Dot(image, 0, y), fg) << std::hex << int(c.ch);
      EXPECT_EQ(Dot(image, 1, y), bg) << std::hex << int(c.ch);
      EXPECT_EQ(Dot(image, 7, y), fg) << std::hex << int(c.ch);
      EXPECT_EQ(Dot(image, 8, y), c.repeated ? fg : bg) << std::hex << int(c.ch);
    }
    // The next cell (code 0, attribute 0) starts at x = 9.
    EXPECT_EQ(Dot(image, 9, 0), screen.palette[0]);
  }
}

TEST(RenderText, GlyphRowsAndCellPositions) {
  Font font;
  font.SetGlyphRow('A', 0, 0x80);
  font.SetGlyphRow('A', 15, 0x01);
  TextScreen screen(0, 0);
  // Cell (79, 24), the last one.
  std::size_t at = (24 * 80 + 79) * 2;
  screen.cells[at] = 'A';
  screen.cells[at + 1] = 0x07;
  IndexedImage image = screen.Render(font);
  int x0 = 79 * 9, y0 = 24 * 16;
  EXPECT_EQ(Dot(image, x0, y0), screen.palette[7]);
  EXPECT_EQ(Dot(image, x0 + 1, y0), screen.palette[0]);
  EXPECT_EQ(Dot(image, x0 + 7, y0 + 15), screen.palette[7]);
  EXPECT_EQ(Dot(image, x0 + 8, y0 + 15), screen.palette[0]);  // 'A' is no line-drawing code
  EXPECT_EQ(Dot(image, x0, y0 + 1), screen.palette[0]);
}

// Bit 7 blinks the foreground (16 frames shown, 16 hidden); the background takes bits 4-6.
TEST(RenderText, BlinkAttributeHidesForegroundInOffPhase) {
  Font font = UniformFont(0xFF);
  struct Case {
    std::int64_t frames_in_mode;
    bool shown;
  };
  const Case cases[] = {{0, true}, {15, true}, {16, false}, {31, false}, {32, true}, {48, false}};
  for (const Case& c : cases) {
    TextScreen screen(0xDB, 0xFE);  // yellow on grey (bits 4-6 = 7), blinking
    screen.frame.frames_in_mode = c.frames_in_mode;
    IndexedImage image = screen.Render(font);
    std::uint8_t expected = c.shown ? screen.palette[0xE] : screen.palette[0x7];
    EXPECT_EQ(Dot(image, 3, 5), expected) << c.frames_in_mode;
    EXPECT_EQ(Dot(image, 8, 5), expected) << c.frames_in_mode;
  }
  // Without bit 7 the foreground never blinks.
  TextScreen steady(0xDB, 0x7E);
  steady.frame.frames_in_mode = 16;
  EXPECT_EQ(Dot(steady.Render(font), 3, 5), steady.palette[0xE]);
}

TEST(RenderText, CursorFillsItsScanLinesInForegroundAndBlinks) {
  Font font;                     // blank glyphs: only the cursor draws
  TextScreen screen(' ', 0x1C);  // light red on blue
  screen.frame.cursor_row = 0;
  screen.frame.cursor_column = 0;
  std::uint8_t fg = screen.palette[0xC], bg = screen.palette[0x1];
  IndexedImage image = screen.Render(font);
  for (int y = 0; y < 16; ++y) {
    bool on = y == 13 || y == 14;
    EXPECT_EQ(Dot(image, 0, y), on ? fg : bg) << y;
    EXPECT_EQ(Dot(image, 7, y), on ? fg : bg) << y;
    EXPECT_EQ(Dot(image, 8, y), bg) << y;  // the ninth dot follows the character's rule
  }
  struct Case {
    std::int64_t frames_in_mode;
    bool shown;
  };
  for (Case c : {Case{7, true}, Case{8, false}, Case{15, false}, Case{16, true}}) {
    screen.frame.frames_in_mode = c.frames_in_mode;
    EXPECT_EQ(Dot(screen.Render(font), 0, 13), c.shown ? fg : bg) << c.frames_in_mode;
  }
  screen.frame.frames_in_mode = 0;
  screen.frame.cursor_start_line = 0;
  screen.frame.cursor_end_line = 15;
  EXPECT_EQ(Dot(screen.Render(font), 4, 0), fg);  // a block cursor
  screen.frame.cursor_start_line = 14;
  screen.frame.cursor_end_line = 13;
  EXPECT_EQ(Dot(screen.Render(font), 4, 13), bg);  // start after end: no cursor
}

TEST(RenderText, CursorOffTheScreenIsNotDrawn) {
  Font font;
  TextScreen screen(' ', 0x07);
  screen.frame.cursor_row = 25;
  screen.frame.cursor_column = 0;
  IndexedImage image = screen.Render(font);
  for (std::uint8_t dot : image.pixels) ASSERT_EQ(dot, screen.palette[0]);
}

TEST(RenderGraphics, FramebufferIndicesAsTheyAre) {
  std::vector<std::uint8_t> pixels(platform::kGraphicsBytes);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  std::array<std::uint8_t, platform::kDacBytes> dac{};
  Frame frame;
  frame.mode = platform::kModeGraphics;
  frame.pixels = pixels.data();
  frame.dac = dac.data();
  IndexedImage image;
  RenderIndices(frame, Font(), image);
  EXPECT_EQ(image.width, 320);
  EXPECT_EQ(image.height, 200);
  EXPECT_EQ(image.pixels, pixels);
}

// All 64 levels: the nearest 8-bit value to v * 255 / 63, full scale at both ends.
TEST(Dac6To8, EveryLevelRoundsToNearest) {
  EXPECT_EQ(Dac6To8(0), 0);
  EXPECT_EQ(Dac6To8(63), 255);
  for (int v = 0; v < 64; ++v) {
    double exact = v * 255.0 / 63.0;
    EXPECT_LE(std::abs(Dac6To8(static_cast<std::uint8_t>(v)) - exact), 0.5) << v;
    if (v > 0) {
      EXPECT_GT(Dac6To8(static_cast<std::uint8_t>(v)), Dac6To8(static_cast<std::uint8_t>(v - 1)));
    }
  }
}

TEST(IndicesToColours, LookUpEachIndexInTheDac) {
  std::array<std::uint8_t, platform::kDacBytes> dac{};
  dac[3 * 5 + 0] = 63;  // entry 5: red
  dac[3 * 9 + 1] = 32;  // entry 9: half green
  dac[3 * 9 + 2] = 1;
  const std::uint8_t indices[] = {5, 9, 0};
  std::uint8_t rgb[9];
  IndicesToRgb(indices, dac.data(), rgb);
  const std::uint8_t expected[] = {255, 0, 0, 0, Dac6To8(32), Dac6To8(1), 0, 0, 0};
  EXPECT_TRUE(std::equal(rgb, rgb + 9, expected));
  std::uint32_t xrgb[3];
  IndicesToXrgb(indices, dac.data(), xrgb);
  EXPECT_EQ(xrgb[0], 0x00FF0000u);
  EXPECT_EQ(xrgb[1], static_cast<std::uint32_t>(Dac6To8(32)) << 8 | Dac6To8(1));
  EXPECT_EQ(xrgb[2], 0u);
}

TEST(FrameCopy, OutlivesTheMachinesMemory) {
  TextScreen screen('Q', 0x2F);
  FrameCopy copy(screen.frame);
  screen.cells[0] = 'Z';
  screen.palette[0xF] = 0;
  Frame kept = copy.view();
  EXPECT_EQ(kept.cells[0], 'Q');
  EXPECT_EQ(kept.attribute_palette[0xF], 0x1F);
  EXPECT_EQ(kept.pixels, nullptr);
  EXPECT_NE(kept.cells, screen.cells.data());
}

// --- The one rule for frames that look the same ----------------------------------------------

// A screen to be changed field by field; frame() points into it.
struct Screen {
  int mode = platform::kModeText;
  std::array<std::uint8_t, platform::kGraphicsBytes> pixels{};
  std::array<std::uint8_t, platform::kTextColumns * platform::kTextRows * 2> cells{};
  std::array<std::uint8_t, platform::kDacBytes> dac{};
  std::array<std::uint8_t, 16> palette = platform::kTextAttributePalette;
  bool has_palette = true, has_memory = true;
  int cursor_row = 3, cursor_column = 5, cursor_start_line = 13, cursor_end_line = 14;
  std::int64_t frames_in_mode = 0;

  Frame frame() const {
    Frame f;
    f.mode = mode;
    if (has_memory && mode == platform::kModeGraphics) f.pixels = pixels.data();
    if (has_memory && mode == platform::kModeText) f.cells = cells.data();
    f.dac = dac.data();
    f.attribute_palette = has_palette ? palette.data() : nullptr;
    f.cursor_row = cursor_row;
    f.cursor_column = cursor_column;
    f.cursor_start_line = cursor_start_line;
    f.cursor_end_line = cursor_end_line;
    f.frames_in_mode = frames_in_mode;
    return f;
  }
};

// Each case changes copies of one screen; whenever the rule calls two frames alike, they also
// render to the same image through the same DAC (the presenters show the one kept).
TEST(FramesLookAlike, OnlyWhatTheScreenShowsCounts) {
  struct Case {
    const char* what;
    void (*first)(Screen&);
    void (*second)(Screen&);
    bool alike;
  };
  auto graphics = [](Screen& s) { s.mode = platform::kModeGraphics; };
  auto nothing = [](Screen&) {};
  auto no_cursor = [](Screen& s) { s.cursor_row = 25; };
  auto blinking = [](Screen& s) { s.cursor_row = 25, s.cells[101] = 0x87; };
  const Case cases[] = {
      {"the same text screen", nothing, nothing, true},
      {"the same mode 13h screen", graphics, graphics, true},
      {"a pixel", graphics,
       [](Screen& s) { s.mode = platform::kModeGraphics, s.pixels[63'999] = 1; }, false},
      {"a DAC entry", graphics, [](Screen& s) { s.mode = platform::kModeGraphics, s.dac[767] = 1; },
       false},
      {"a DAC entry in text mode", nothing, [](Screen& s) { s.dac[0] = 1; }, false},
      {"the mode", graphics, nothing, false},
      {"no framebuffer", graphics,
       [](Screen& s) { s.mode = platform::kModeGraphics, s.has_memory = false; }, false},
      {"a character", nothing, [](Screen& s) { s.cells[200] = 'A'; }, false},
      {"an attribute", nothing, [](Screen& s) { s.cells[201] = 0x1F; }, false},
      {"the attribute palette", nothing, [](Screen& s) { s.palette[0] = 9; }, false},
      {"no attribute palette: the standard one", nothing, [](Screen& s) { s.has_palette = false; },
       true},
      {"the cursor within its shown phase", nothing, [](Screen& s) { s.frames_in_mode = 7; }, true},
      {"the cursor's blink phase", nothing, [](Screen& s) { s.frames_in_mode = 8; }, false},
      {"the cursor's blink phase, parked below the screen", no_cursor,
       [](Screen& s) { s.cursor_row = 25, s.frames_in_mode = 8; }, true},
      {"the cursor's blink phase, no scan lines",
       [](Screen& s) { s.cursor_start_line = 15, s.cursor_end_line = 0; },
       [](Screen& s) { s.cursor_start_line = 15, s.cursor_end_line = 0, s.frames_in_mode = 8; },
       true},
      {"the cursor's place", nothing, [](Screen& s) { s.cursor_row = 4; }, false},
      {"the cursor's scan lines", nothing, [](Screen& s) { s.cursor_start_line = 0; }, false},
      {"the character blink, nothing blinking", no_cursor,
       [](Screen& s) { s.cursor_row = 25, s.frames_in_mode = 16; }, true},
      {"the character blink phase", blinking,
       [](Screen& s) { s.cursor_row = 25, s.cells[101] = 0x87, s.frames_in_mode = 16; }, false},
      {"within the character blink's shown phase", blinking,
       [](Screen& s) { s.cursor_row = 25, s.cells[101] = 0x87, s.frames_in_mode = 15; }, true},
  };
  const Font font = UniformFont(0x5A);
  for (const Case& c : cases) {
    Screen a, b;
    c.first(a);
    c.second(b);
    Frame fa = a.frame(), fb = b.frame();
    EXPECT_EQ(FramesLookAlike(fa, fb), c.alike) << c.what;
    EXPECT_EQ(FramesLookAlike(fb, fa), c.alike) << c.what << ", the other way round";
    if (FramesLookAlike(fa, fb)) {
      IndexedImage ia, ib;
      RenderIndices(fa, font, ia);
      RenderIndices(fb, font, ib);
      EXPECT_EQ(ia.pixels, ib.pixels) << c.what;
    }
  }
}

// Every picture counts the blink phases the same way: 8 frames the cursor shows, 8 it hides; 16
// a blinking character shows, 16 it hides; both shown right after the mode switch.
TEST(BlinkPhaseOf, CountsFramesSinceTheModeSwitch) {
  struct Case {
    std::int64_t frames_in_mode;
    bool cursor_shown, characters_shown;
  };
  const Case cases[] = {{0, true, true},    {7, true, true},   {8, false, true},
                        {15, false, true},  {16, true, false}, {24, false, false},
                        {31, false, false}, {32, true, true}};
  for (const Case& c : cases) {
    Frame f;
    f.frames_in_mode = c.frames_in_mode;
    EXPECT_EQ(BlinkPhaseOf(f).cursor_shown, c.cursor_shown) << c.frames_in_mode;
    EXPECT_EQ(BlinkPhaseOf(f).characters_shown, c.characters_shown) << c.frames_in_mode;
  }
}

}  // namespace
}  // namespace host
