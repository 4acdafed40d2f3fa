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
  const std::uint8_t rgb[] = {255, 0, 0,   0,   0,   0,    //
                              255, 0, 0,   255, 255, 255,  //
                              0,   0, 255, 0,   0,   0};
  HalfBlockPicture picture = ToHalfBlocks(rgb, 2, 3);
  ASSERT_EQ(picture.columns, 2);
  ASSERT_EQ(picture.rows, 2);
  EXPECT_EQ(picture.upper, (std::vector<std::uint32_t>{0xFF0000, 0x000000, 0x0000FF, 0x000000}));
  EXPECT_EQ(picture.lower, (std::vector<std::uint32_t>{0xFF0000, 0xFFFFFF, 0x000000, 0x000000}));

  std::string out;
  AppendPictureUpdate(nullptr, picture, 5, 7, out);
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
  next.upper[3] = next.lower[3] = 0xFFFFFF;
  out.clear();
  AppendPictureUpdate(&picture, next, 5, 7, out);
  EXPECT_EQ(out, "\x1b[6;8H\x1b[48;2;255;255;255m ");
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
  AppendTextUpdate(nullptr, screen, 3, 11, out);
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
  AppendTextUpdate(&screen, next, 3, 11, out);
  EXPECT_EQ(out, "\x1b[3;90H\x1b[38;2;170;170;170m\x1b[48;2;0;0;0mZ\x1b[3;13H\x1b[?25h");
  out.clear();
  AppendTextUpdate(&next, next, 3, 11, out);
  EXPECT_EQ(out, "");
  TextScreen hidden = next;
  hidden.cursor_row = hidden.cursor_column = -1;
  out.clear();
  AppendTextUpdate(&next, hidden, 3, 11, out);
  EXPECT_EQ(out, "\x1b[?25l");
}

}  // namespace
}  // namespace host
