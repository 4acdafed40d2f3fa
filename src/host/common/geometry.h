// Where a 4:3 picture goes: in a window (letterboxed, prescaled by whole factors) and in a
// terminal's character cells.
#pragma once

namespace host {

struct PixelSize {
  int width = 0;
  int height = 0;
};

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The largest 4:3 picture inside `output`, centred (letterboxed or pillarboxed).
PixelRect LetterboxRect(PixelSize output);

// The whole-factor prescale of a `source` image for a `picture`: each side the source's times
// the smallest whole number that reaches the picture's side (at least 1).
PixelSize PrescaleSize(PixelSize source, PixelSize picture);

// The cells of the largest 4:3 picture in a terminal of `columns` x `rows` cells.
PixelSize TerminalPictureCells(int columns, int rows);

}  // namespace host
