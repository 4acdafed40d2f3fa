// The video-mode switch, the clipped pixel write and the block copies of image rows.
//
// PutImage, CopyBlock and ShiftRowsLeft move each row as width div 4 units of four bytes and then
// the remaining 0 to 3 bytes; DrawImage moves single bytes. On the host each row is one memmove,
// which gives the same bytes for every copy whose rows do not overlap and for ShiftRowsLeft's
// forward move within a row, and a defined result where rows overlap.
#include <algorithm>
#include <cstring>

#include "platform/pc.h"
#include "vga13/vga13.h"

namespace vga13 {

namespace {
std::uint8_t* Framebuffer() {
  return platform::Ptr(platform::kSegGraphics, 0);
}

const std::uint8_t* ImagePixels(const std::uint8_t* image) {
  return image + kImageHeaderBytes;
}

void MoveRow(std::uint8_t* destination, const std::uint8_t* source, std::size_t count) {
  if (count != 0) std::memmove(destination, source, count);
}
}  // namespace

void SetVideoMode(std::uint8_t mode) {
  platform::Registers regs;
  regs.set_ah(0x00);
  regs.set_al(mode);
  platform::Intr(0x10, regs);
}

void PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour) {
  if (x < 0 || y < 0 || x > kScreenWidth - 1 || y > kScreenHeight - 1) return;
  Framebuffer()[y * kScreenWidth + x] = colour;
}

void DrawImage(const std::uint8_t* image, std::uint8_t* destination, std::uint16_t stride) {
  const std::size_t width = ImageWidth(image);
  const std::size_t height = ImageHeight(image);
  const std::uint8_t* pixels = ImagePixels(image);
  for (std::size_t r = 0; r < height; ++r) {
    MoveRow(destination + r * stride, pixels + r * width, width);
  }
}

void PutImage(const std::uint8_t* image, std::int16_t x, std::int16_t y) {
  const int width = ImageWidth(image);
  const int height = ImageHeight(image);
  // The visible rectangle, in screen coordinates: [left, right) x [top, bottom).
  const int left = std::max(0, int{x});
  const int right = std::min(kScreenWidth, x + width);
  const int top = std::max(0, int{y});
  const int bottom = std::min(kScreenHeight, y + height);
  if (left >= right || top >= bottom) return;
  const std::uint8_t* pixels = ImagePixels(image);
  std::uint8_t* screen = Framebuffer();
  for (int row = top; row < bottom; ++row) {
    const std::size_t from =
        static_cast<std::size_t>(row - y) * width + static_cast<std::size_t>(left - x);
    MoveRow(screen + row * kScreenWidth + left, pixels + from,
            static_cast<std::size_t>(right - left));
  }
}

void CopyBlock(const std::uint8_t* source, std::uint16_t sourceStride, std::uint16_t width,
               std::uint16_t height, std::uint8_t* destination, std::uint16_t destinationStride) {
  for (std::size_t r = 0; r < height; ++r) {
    MoveRow(destination + r * destinationStride, source + r * sourceStride, width);
  }
}

void ShiftRowsLeft(std::uint8_t* buffer, std::uint16_t rowLength, std::uint16_t shift,
                   std::uint16_t rows) {
  WaitRetrace();
  if (shift > rowLength) return;
  for (std::size_t r = 0; r < rows; ++r) {
    std::uint8_t* row = buffer + r * rowLength;
    MoveRow(row, row + shift, static_cast<std::size_t>(rowLength - shift));
  }
}

}  // namespace vga13
