// The terminal host's pictures as ANSI text, pure functions of what is to be shown: where the
// picture goes in the terminal, a picture of upper half blocks, the text screen as characters,
// and the escape sequences that turn what the terminal shows into the next picture, sending
// only the cells that changed, in the colours the terminal takes (host/live/terminal/colours.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/live/terminal/colours.h"
#include "platform/host.h"

namespace host {

// Where a frame goes in a terminal of `columns` x `rows` cells. The text screen is shown as
// characters wherever the terminal has its 80 columns: centred, and with fewer than 25 rows
// from its top row, the bottom rows dropped (the intro's text stands on rows 4 to 13). Anything
// else (mode 13h, or text in fewer than 80 columns) is a half-block picture of the largest 4:3
// that fits, centred. A terminal of no size shows nothing.
struct TerminalLayout {
  enum class Way { kNothing, kText, kPicture };
  Way way = Way::kNothing;
  int row = 1, column = 1;    // the top left cell, from 1
  int columns = 0, rows = 0;  // the cells it covers (text: 80 x the rows shown)
  bool operator==(const TerminalLayout&) const = default;
};
TerminalLayout LayOutTerminal(bool text_mode, int columns, int rows);

// A picture of character cells, each an upper and a lower pixel as 0xRRGGBB.
struct HalfBlockPicture {
  int columns = 0;
  int rows = 0;
  std::vector<std::uint32_t> upper, lower;  // columns * rows, row by row

  bool operator==(const HalfBlockPicture&) const = default;
};

// The cells of an image of `width` x `height` pixels (0xRRGGBB, row by row): pixel rows 2r and
// 2r + 1 make cell row r; an odd last row gets black below it.
HalfBlockPicture ToHalfBlocks(const std::vector<std::uint32_t>& pixels, int width, int height);

// Appends to `out` the escape sequences and characters that turn the terminal's picture from
// `shown` into `next`, with the picture's top left cell at `row`, `column` (from 1), colours at
// `depth`. With no `shown`, or one of another size, every cell is drawn. A cell of one colour
// is a space on that background; colours are set only when they change along the way.
void AppendPictureUpdate(const HalfBlockPicture* shown, const HalfBlockPicture& next, int row,
                         int column, ColourDepth depth, std::string& out);

// The 80 x 25 text screen of a text-mode frame, as the terminal shows it: each cell's character
// as Unicode (a blank where a blinking character is in its hidden phase) in its colours
// through the attribute palette and the DAC; the cursor's cell, or -1 when it is not seen.
struct TextScreen {
  struct Cell {
    char32_t ch = U' ';
    std::uint32_t foreground = 0, background = 0;  // 0xRRGGBB
    bool operator==(const Cell&) const = default;
  };
  std::vector<Cell> cells;  // row by row
  int cursor_row = -1, cursor_column = -1;
  bool operator==(const TextScreen&) const = default;
};
TextScreen ToTextScreen(const platform::Frame& frame);

// Appends what turns the terminal's text from `shown` (null: unknown, draw it all) into `next`:
// its first `rows` rows (at most 25) with the screen's top left cell at `row`, `column` (from
// 1), then puts the terminal's cursor where the VGA's stands and shows it, or hides it (also
// when it stands on a row not shown). Without `colours.text_in_colour` no colour is sent: the
// characters alone, a blank for one in its background's colour (faded out, or hidden).
void AppendTextUpdate(const TextScreen* shown, const TextScreen& next, int row, int column,
                      int rows, const TerminalColours& colours, std::string& out);

}  // namespace host
