#include "host/common/geometry.h"

#include <algorithm>

namespace host {

PixelRect LetterboxRect(PixelSize output) {
  if (output.width <= 0 || output.height <= 0) return {};
  int width = output.width, height = output.height;
  if (width * 3 <= height * 4) {
    height = std::max(1, (width * 3 + 2) / 4);  // narrower than 4:3: bars above and below
  } else {
    width = std::max(1, (height * 4 + 1) / 3);  // wider: bars at the sides
  }
  return {(output.width - width) / 2, (output.height - height) / 2, width, height};
}

PixelSize PrescaleSize(PixelSize source, PixelSize picture) {
  auto factor = [](int from, int to) {
    if (from <= 0) return 1;
    return std::max(1, (to + from - 1) / from);
  };
  return {source.width * factor(source.width, picture.width),
          source.height * factor(source.height, picture.height)};
}

PixelSize TerminalPictureCells(int columns, int rows) {
  if (columns <= 0 || rows <= 0) return {};
  // A cell is about twice as tall as wide, so w cells by h cells hold w x 2h square pixels:
  // 4:3 when h = 3w / 8.
  int width = std::min(columns, rows * 8 / 3);
  int height = std::clamp((width * 3 + 4) / 8, 1, rows);
  return {std::max(1, width), height};
}

}  // namespace host
