// The terminal host's pictures as ANSI text: half blocks, the text screen, and the updates
// that send only what changed.
#include "host/live/terminal/ansi.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dac.h"

namespace host {
namespace {

constexpr TerminalColours kTrueColour{ColourDepth::kTrue, true};

// A text-mode frame over cells and a DAC of its own.
struct FrameFixture {
  std::array<std::uint8_t, platform::kTextColumns * platform::kTextRows * 2> cells{};
  std::array<std::uint8_t, platform::kDacBytes> dac{};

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
    f.frames_in_mode = frames_in_mode;
    return f;
  }
};

TEST(TerminalPicture, TwoPixelRowsMakeACellRowAndOnlyChangesAreSent) {
  // 2 x 3 pixels: red black / red white / blue black. The odd last row gets black below it.
  const std::vector<std::uint32_t> pixels = {0xFF0000, 0x000000,  //
                                             0xFF0000, 0xFFFFFF,  //
                                             0x0000FF, 0x000000};
  HalfBlockPicture picture = ToHalfBlocks(pixels, 2, 3);
  ASSERT_EQ(picture.columns, 2);
  ASSERT_EQ(picture.rows, 2);
  EXPECT_EQ(picture.upper, (std::vector<std::uint32_t>{0xFF0000, 0x000000, 0x0000FF, 0x000000}));
  EXPECT_EQ(picture.lower, (std::vector<std::uint32_t>{0xFF0000, 0xFFFFFF, 0x000000, 0x000000}));

  std::string out;
  AppendPictureUpdate(nullptr, picture, 5, 7, ColourDepth::kTrue, out);
  EXPECT_EQ(out,
            "\x1b[5;7H"
            "\x1b[48;2;255;0;0m "                                 // one colour: a space
            "\x1b[38;2;0;0;0m\x1b[48;2;255;255;255m\xE2\x96\x80"  // upper black, lower white
            "\x1b[6;7H"
            "\x1b[38;2;0;0;255m\x1b[48;2;0;0;0m\xE2\x96\x80"
            " ");  // black on black: the background is set already

  out.clear();
  AppendPictureUpdate(&picture, picture, 5, 7, ColourDepth::kTrue, out);
  EXPECT_EQ(out, "");

  HalfBlockPicture next = picture;
  next.upper[3] = next.lower[3] = 0xFFFFFF;
  out.clear();
  AppendPictureUpdate(&picture, next, 5, 7, ColourDepth::kTrue, out);
  EXPECT_EQ(out, "\x1b[6;8H\x1b[48;2;255;255;255m ");

  // The same picture in the 256 and the 16 colours (full red and blue are nearest the bright
  // ones of the 16).
  out.clear();
  AppendPictureUpdate(nullptr, picture, 1, 1, ColourDepth::k256, out);
  EXPECT_EQ(out,
            "\x1b[1;1H\x1b[48;5;196m \x1b[38;5;16m\x1b[48;5;231m\xE2\x96\x80"
            "\x1b[2;1H\x1b[38;5;21m\x1b[48;5;16m\xE2\x96\x80 ");
  out.clear();
  AppendPictureUpdate(nullptr, picture, 1, 1, ColourDepth::k16, out);
  EXPECT_EQ(out,
            "\x1b[1;1H\x1b[101m \x1b[30m\x1b[107m\xE2\x96\x80"
            "\x1b[2;1H\x1b[94m\x1b[40m\xE2\x96\x80 ");

  // Two colours the terminal shows alike make a space, and set no colour twice.
  HalfBlockPicture alike = ToHalfBlocks({0x00AA00, 0x10B010, 0x00AA00, 0x00A000}, 2, 2);
  out.clear();
  AppendPictureUpdate(nullptr, alike, 1, 1, ColourDepth::k16, out);
  EXPECT_EQ(out, "\x1b[1;1H\x1b[42m  ");

  EXPECT_EQ(ToHalfBlocks(pixels, 2, 4), HalfBlockPicture{}) << "fewer pixels than said";
  EXPECT_EQ(ToHalfBlocks(pixels, 0, 3), HalfBlockPicture{});
}

// Text as characters from 80 columns on, centred, its top rows where fewer than 25 fit; a
// picture of the largest 4:3 otherwise; nothing in a terminal of no size.
TEST(TerminalLayout, TextFromEightyColumnsOnAndPicturesAtAnySize) {
  using Way = TerminalLayout::Way;
  const struct {
    bool text;
    int columns, rows;
    TerminalLayout layout;
  } cases[] = {
      {true, 80, 25, {Way::kText, 1, 1, 80, 25}},
      {true, 80, 24, {Way::kText, 1, 1, 80, 24}},
      {true, 100, 32, {Way::kText, 4, 11, 80, 25}},
      {true, 81, 1, {Way::kText, 1, 1, 80, 1}},
      {true, 79, 40, {Way::kPicture, 6, 1, 79, 30}},
      {true, 60, 20, {Way::kPicture, 1, 4, 53, 20}},
      {false, 80, 24, {Way::kPicture, 1, 9, 64, 24}},
      {false, 100, 32, {Way::kPicture, 1, 8, 85, 32}},
      {false, 1, 1, {Way::kPicture, 1, 1, 1, 1}},
      {true, 1, 1, {Way::kPicture, 1, 1, 1, 1}},
      {false, 1, 30, {Way::kPicture, 15, 1, 1, 1}},
      {false, 300, 1, {Way::kPicture, 1, 150, 2, 1}},
      {true, 0, 25, {}},
      {false, 80, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    TerminalLayout layout = LayOutTerminal(c.text, c.columns, c.rows);
    EXPECT_EQ(layout.way, c.layout.way);
    EXPECT_EQ(layout.row, c.layout.row);
    EXPECT_EQ(layout.column, c.layout.column);
    EXPECT_EQ(layout.columns, c.layout.columns);
    EXPECT_EQ(layout.rows, c.layout.rows);
  }
}

TEST(TerminalText, TheTextScreenGoesOutAsCharactersInTheirColours) {
  FrameFixture f;
  for (std::size_t i = 0; i < f.cells.size(); i += 2) f.cells[i] = ' ', f.cells[i + 1] = 0x07;
  f.cells[0] = 'A', f.cells[1] = 0x02;   // green on black
  f.cells[2] = 0xC4, f.cells[3] = 0x1A;  // the streak's line, light green on blue
  f.cells[6] = 'B', f.cells[7] = 0x82;   // blinking green
  std::array<std::uint8_t, platform::kDacBytes> dac{};
  for (int i = 0; i < 64; ++i) {  // the text mode's 64 colours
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
  EXPECT_EQ(screen.cells[1], (TextScreen::Cell{U'\u2500', 0x55FF55, 0x0000AA}));
  EXPECT_EQ(screen.cells[3].ch, U'B');
  EXPECT_EQ(screen.cursor_row, 0);
  EXPECT_EQ(screen.cursor_column, 2);
  frame.frames_in_mode = 16;  // the blink's hidden phase
  EXPECT_EQ(ToTextScreen(frame).cells[3].ch, U' ');
  frame.cursor_row = 25;  // parked below the screen
  EXPECT_EQ(ToTextScreen(frame).cursor_row, -1);

  std::string out;
  AppendTextUpdate(nullptr, screen, 3, 11, 25, kTrueColour, out);
  EXPECT_EQ(out.rfind("\x1b[3;11H\x1b[38;2;0;170;0m\x1b[48;2;0;0;0mA"
                      "\x1b[38;2;85;255;85m\x1b[48;2;0;0;170m\xE2\x94\x80",
                      0),
            0u)
      << out.substr(0, 80);
  const std::string cursor = "\x1b[3;13H\x1b[?25h";  // the terminal's cursor on its cell
  EXPECT_EQ(out.substr(out.size() - cursor.size()), cursor);

  TextScreen next = screen;
  next.cells[79].ch = U'Z';
  out.clear();
  AppendTextUpdate(&screen, next, 3, 11, 25, kTrueColour, out);
  EXPECT_EQ(out, "\x1b[3;90H\x1b[38;2;170;170;170m\x1b[48;2;0;0;0mZ\x1b[3;13H\x1b[?25h");
  out.clear();
  AppendTextUpdate(&next, next, 3, 11, 25, kTrueColour, out);
  EXPECT_EQ(out, "");
  TextScreen hidden = next;
  hidden.cursor_row = hidden.cursor_column = -1;
  out.clear();
  AppendTextUpdate(&next, hidden, 3, 11, 25, kTrueColour, out);
  EXPECT_EQ(out, "\x1b[?25l");

  // Two rows shown: what stands below them is not sent, nor is the cursor placed there.
  TextScreen low = screen;
  low.cells[2 * 80 + 4].ch = U'Q';
  low.cursor_row = 2;
  out.clear();
  AppendTextUpdate(nullptr, low, 1, 1, 2, kTrueColour, out);
  EXPECT_EQ(out.find('Q'), std::string::npos);
  EXPECT_EQ(out.find("\x1b[3;"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 6), "\x1b[?25l");

  // Without colour: the characters alone, one in its background's colour left blank.
  TextScreen faded = screen;
  faded.cells[3].foreground = faded.cells[3].background;
  out.clear();
  AppendTextUpdate(nullptr, faded, 1, 1, 25, TerminalColours{ColourDepth::k256, false}, out);
  EXPECT_EQ(out.rfind("\x1b[1;1HA\xE2\x94\x80  ", 0), 0u) << out.substr(0, 40);
  EXPECT_EQ(out.find("m"), std::string::npos) << "no colour at all";
}

}  // namespace
}  // namespace host
