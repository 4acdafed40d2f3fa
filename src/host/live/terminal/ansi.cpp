/*
 * Turns frames into terminal output by two routes that share LayOutTerminal's placement: pixels go
 * through ToHalfBlocks and AppendPictureUpdate, a text-mode frame through ToTextScreen and
 * AppendTextUpdate. Both update functions compare what was shown with what comes next, move the
 * cursor to the start of each run of changed cells and write the run without further moves, since
 * printing a cell advances the cursor. Nothing is remembered here between calls: the caller passes
 * what the terminal holds now, and cells that differ from that record would stay stale.
 */
#include "host/live/terminal/ansi.h"

#include <algorithm>
#include <cstdio>

#include "host/common/geometry.h"
#include "host/common/render.h"
#include "platform/cp437.h"
#include "platform/dac.h"

namespace host {

namespace {

// Lies outside 0xRRGGBB, so as the starting value of the colours in force it matches no such
// colour and the first cell drawn sets its own.
constexpr std::uint32_t kNoColour = 0xFFFFFFFF;
constexpr char kUpperHalfBlock[] = "\xE2\x96\x80";  // U+2580 in UTF-8

// Rows and columns count from 1. Two ints take at most 11 characters each, so with the 4 fixed
// ones and the terminator 27 bytes suffice and `n` is never a truncated length.
void AppendMove(std::string& out, int row, int column) {
  char buffer[32];
  int n = std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", row, column);
  out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

TerminalLayout LayOutTerminal(bool text_mode, int columns, int rows) {
  TerminalLayout layout;
  if (columns <= 0 || rows <= 0) return layout;
  if (text_mode && columns >= platform::kTextColumns) {
    layout.way = TerminalLayout::Way::kText;
    layout.columns = platform::kTextColumns;
    layout.rows = std::min(rows, platform::kTextRows);
  } else {
    layout.way = TerminalLayout::Way::kPicture;
    PixelSize cells = TerminalPictureCells(columns, rows);
    layout.columns = cells.width;
    layout.rows = cells.height;
  }
  // In a terminal of 100 x 30 the 80 x 25 text starts at row (30 - 25) / 2 + 1 = 3 and column (100
  // - 80) / 2 + 1 = 11. An odd cell left over goes below or to the right.
  layout.row = (rows - layout.rows) / 2 + 1;
  layout.column = (columns - layout.columns) / 2 + 1;
  return layout;
}

HalfBlockPicture ToHalfBlocks(const std::vector<std::uint32_t>& pixels, int width, int height) {
  HalfBlockPicture picture;
  // Checked before any pixel is read: a buffer too short for the stated size gives the empty
  // picture. The casts come before the multiplication so that the product cannot overflow an int.
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return picture;
  }
  picture.columns = width;
  // Rounded up: 5 pixel rows make 3 cell rows, and the last cell row keeps the black that `lower`
  // is filled with.
  picture.rows = (height + 1) / 2;
  std::size_t cells = static_cast<std::size_t>(picture.columns) * picture.rows;
  picture.upper.assign(cells, 0);
  picture.lower.assign(cells, 0);
  auto pixel = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; };
  for (int r = 0; r < picture.rows; ++r) {
    for (int x = 0; x < picture.columns; ++x) {
      std::size_t at = static_cast<std::size_t>(r) * picture.columns + x;
      picture.upper[at] = pixel(x, 2 * r);
      if (2 * r + 1 < height) picture.lower[at] = pixel(x, 2 * r + 1);
    }
  }
  return picture;
}

void AppendPictureUpdate(const HalfBlockPicture* shown, const HalfBlockPicture& next, int row,
                         int column, ColourDepth depth, std::string& out) {
  // While this is true, `same` never looks into `shown`, which may be null or hold fewer cells
  // than `next`.
  bool full = shown == nullptr || shown->columns != next.columns || shown->rows != next.rows;
  std::uint32_t foreground = kNoColour, background = kNoColour;
  auto same = [&](std::size_t at) {
    return !full && shown->upper[at] == next.upper[at] && shown->lower[at] == next.lower[at];
  };
  for (int r = 0; r < next.rows; ++r) {
    int c = 0;
    while (c < next.columns) {
      std::size_t at = static_cast<std::size_t>(r) * next.columns + c;
      if (same(at)) {
        ++c;
        continue;
      }
      AppendMove(out, row + r, column + c);
      // One move serves a whole run: with cells 3, 4, 5 and 9 changed, two moves are sent. `at`
      // must advance together with `c`, as `same` goes by the index and not the column.
      for (; c < next.columns && !same(at); ++c, ++at) {
        // As the terminal will show them, so that two colours it shows alike cost nothing more.
        std::uint32_t upper = ShownColour(next.upper[at], depth);
        std::uint32_t lower = ShownColour(next.lower[at], depth);
        // A space shows nothing of the foreground, so that is left as it was and a later half
        // block may still use it without setting it again.
        if (upper == lower) {
          if (background != upper) AppendColour(out, false, background = upper, depth);
          out += ' ';
        } else {
          // The block paints the upper half in the foreground and leaves the background to show as
          // the lower half.
          if (foreground != upper) AppendColour(out, true, foreground = upper, depth);
          if (background != lower) AppendColour(out, false, background = lower, depth);
          out += kUpperHalfBlock;
        }
      }
    }
  }
}

TextScreen ToTextScreen(const platform::Frame& frame) {
  TextScreen screen;
  screen.cells.resize(static_cast<std::size_t>(platform::kTextColumns) * platform::kTextRows);
  // Without text mode, cell memory or a DAC, the result is still a full 80 x 25 screen, of black
  // blanks and with no cursor, so the cells can be indexed either way.
  if (frame.mode != platform::kModeText || frame.cells == nullptr || frame.dac == nullptr) {
    return screen;
  }
  const std::uint8_t* palette = frame.attribute_palette != nullptr
                                    ? frame.attribute_palette
                                    : platform::kTextAttributePalette.data();
  // An attribute's colour number picks a palette entry, which picks a DAC entry of three bytes:
  // palette value 5 reads bytes 15 to 17.
  auto colour = [&](int attribute_colour) {
    const std::uint8_t* entry = frame.dac + palette[attribute_colour] * 3;
    return static_cast<std::uint32_t>(Dac6To8(entry[0])) << 16 |
           static_cast<std::uint32_t>(Dac6To8(entry[1])) << 8 | Dac6To8(entry[2]);
  };
  bool blink_shown = BlinkPhaseOf(frame).characters_shown;
  for (std::size_t i = 0; i < screen.cells.size(); ++i) {
    // Cells are pairs of character and attribute. Attribute 0x9E gives foreground 14, background 1
    // and, by its top bit, a blinking character; in the hidden phase only the character goes, and
    // the background stays.
    std::uint8_t ch = frame.cells[i * 2], attribute = frame.cells[i * 2 + 1];
    TextScreen::Cell& cell = screen.cells[i];
    cell.foreground = colour(attribute & 0x0F);
    cell.background = colour((attribute >> 4) & 0x07);
    bool shown = (attribute & 0x80) == 0 || blink_shown;
    cell.ch = shown ? platform::Cp437ToUnicode(ch) : U' ';
    // A NUL would not fill a cell in the terminal, and the rest of the run would land one column
    // too far left.
    if (cell.ch == 0) cell.ch = U' ';
  }
  if (CursorOnScreen(frame)) {
    screen.cursor_row = frame.cursor_row;
    screen.cursor_column = frame.cursor_column;
  }
  return screen;
}

void AppendTextUpdate(const TextScreen* shown, const TextScreen& next, int row, int column,
                      int rows, const TerminalColours& colours, std::string& out) {
  // Keeps the cell index inside the 25 rows that the screens hold, whatever the caller asks for.
  rows = std::clamp(rows, 0, platform::kTextRows);
  bool full = shown == nullptr || shown->cells.size() != next.cells.size();
  std::uint32_t foreground = kNoColour, background = kNoColour;
  bool wrote = false;
  for (int r = 0; r < rows; ++r) {
    int c = 0;
    auto at = [&](int col) { return static_cast<std::size_t>(r) * platform::kTextColumns + col; };
    auto same = [&](int col) { return !full && shown->cells[at(col)] == next.cells[at(col)]; };
    while (c < platform::kTextColumns) {
      if (same(c)) {
        ++c;
        continue;
      }
      AppendMove(out, row + r, column + c);
      wrote = true;
      for (; c < platform::kTextColumns && !same(c); ++c) {
        const TextScreen::Cell& cell = next.cells[at(c)];
        if (!colours.text_in_colour) {
          platform::AppendUtf8(out, cell.foreground == cell.background ? U' ' : cell.ch);
          continue;
        }
        std::uint32_t cell_foreground = ShownColour(cell.foreground, colours.depth);
        std::uint32_t cell_background = ShownColour(cell.background, colours.depth);
        // A blank shows no foreground, so a change of it waits until a visible character needs it.
        if (cell.ch != U' ' && foreground != cell_foreground) {
          AppendColour(out, true, foreground = cell_foreground, colours.depth);
        }
        if (background != cell_background) {
          AppendColour(out, false, background = cell_background, colours.depth);
        }
        platform::AppendUtf8(out, cell.ch);
      }
    }
  }
  // The terminal's own cursor stands for the VGA's (and blinks as terminals do).
  bool cursor_seen = next.cursor_row >= 0 && next.cursor_row < rows;
  bool was_seen = !full && shown->cursor_row >= 0 && shown->cursor_row < rows;
  bool cursor_moved =
      full || shown->cursor_row != next.cursor_row || shown->cursor_column != next.cursor_column;
  // Writing cells drags the terminal's cursor along, so it is put back after any write, even when
  // the VGA's cursor has not moved.
  if (cursor_seen && (wrote || cursor_moved)) {
    AppendMove(out, row + next.cursor_row, column + next.cursor_column);
    // Sent after the move, so that the cursor does not appear at its old place first. The hiding
    // sequence below goes out when the cursor was seen before, or when everything is redrawn and
    // its state is unknown.
    out += "\x1b[?25h";
  } else if (!cursor_seen && (full || was_seen)) {
    out += "\x1b[?25l";
  }
}

}  // namespace host
