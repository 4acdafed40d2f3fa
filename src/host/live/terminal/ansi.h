// The terminal host's pictures as ANSI text, pure functions of what is to be shown: a picture
// of upper half blocks in 24-bit colours, the text screen as characters, and the escape
// sequences that turn what the terminal shows into the next picture, sending only the cells
// that changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

namespace host {

// A picture of character cells, each an upper and a lower pixel as 0xRRGGBB.
struct HalfBlockPicture {
  int columns = 0;
  int rows = 0;
  std::vector<std::uint32_t> upper, lower;  // columns * rows, row by row

  bool operator==(const HalfBlockPicture&) const = default;
};

// The cells of an RGB image (3 bytes a pixel, row by row) of `width` x `height` pixels: pixel
// rows 2r and 2r + 1 make cell row r; an odd last row gets black below it.
HalfBlockPicture ToHalfBlocks(const std::uint8_t* rgb, int width, int height);

// Appends to `out` the escape sequences and characters that turn the terminal's picture from
// `shown` into `next`, with the picture's top left cell at `row`, `column` (from 1). With no
// `shown`, or one of another size, every cell is drawn. A cell of one colour is a space on that
// background; colours are set only when they change along the way.
void AppendPictureUpdate(const HalfBlockPicture* shown, const HalfBlockPicture& next, int row,
                         int column, std::string& out);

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

// Appends what turns the terminal's text from `shown` (null: unknown, draw it all) into `next`,
// with the screen's top left cell at `row`, `column` (from 1), then puts the terminal's cursor
// where the VGA's stands and shows it, or hides it.
void AppendTextUpdate(const TextScreen* shown, const TextScreen& next, int row, int column,
                      std::string& out);

}  // namespace host
