// The mode-13h graphics library: palette transfers and fades, the wait for the vertical retrace,
// the video-mode switch, a clipped pixel write and block copies of image rows. It reaches the
// adapter only through the PC services of platform/pc.h: the DAC ports 3C7h-3C9h, the retrace bit
// of port 3DAh, INT 10h and the framebuffer at A000:0000. It keeps no state between calls.
//
// Memory contract of the block copies. DrawImage and CopyBlock write to any buffer and cannot know
// its size: the caller keeps every row they read and write inside the memory that holds it, and
// gives DrawImage and PutImage an image whose ImageRecordBytes all lie in its buffer. The routines
// that know their bounds keep to them themselves: PutPixel and PutImage clip to the screen, and
// ShiftRowsLeft moves nothing when `shift` exceeds `rowLength`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vga13 {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kPaletteEntries = 256;
inline constexpr int kPaletteBytes = kPaletteEntries * 3;

inline constexpr std::uint8_t kModeText = 0x03;      // 80 x 25 colour text
inline constexpr std::uint8_t kModeGraphics = 0x13;  // 320 x 200, 256 colours

// 256 entries of red, green and blue, entry n at bytes 3n to 3n + 2, each a DAC intensity 0-63.
// The routines move the bytes as they are; keeping them in 0-63 is the caller's affair.
using PaletteBuffer = std::array<std::uint8_t, kPaletteBytes>;

// --- Palette and retrace ----------------------------------------------------------------------
//
// Every palette transfer begins with the retrace wait (3DAh bit 3 until set, then until clear), so
// it starts just after a retrace has ended and each call lasts up to one display frame. The bytes
// then go through port 3C9h as one unbroken block with interrupts disabled, and interrupts are
// enabled again straight after it, whatever their state was before.

// Waits for the end of a retrace, sets the DAC read index to 0 (a 16-bit write of 0 to 3C7h,
// which also zeroes the write index at 3C8h) and reads all 768 bytes into `palette`.
void ReadPalette(PaletteBuffer& palette);

// Waits for the end of a retrace and sets DAC entries `first` to `last` (both included) from the
// same entries of `palette`: bytes 3 * first to 3 * last + 2. With `first` > `last` it does
// nothing at all (no wait, no port access), so it never reads outside `palette`.
void WritePalette(const PaletteBuffer& palette, std::uint8_t first, std::uint8_t last);

// Moves every component of entries `first` to `last` of `palette` one unit toward the same
// component of `target`; a component equal to its target stays. Memory only: no port access.
// Nothing when `first` > `last`. A fade is a FadeStep followed by a WritePalette of the range.
void FadeStep(PaletteBuffer& palette, const PaletteBuffer& target, std::uint8_t first,
              std::uint8_t last);

// Returns when a vertical retrace has ended: called during the display period it waits for the
// next retrace to begin and end; called during a retrace it returns when that retrace ends.
// It polls without a time limit.
void WaitRetrace();

// --- Video mode, pixels and image blits -------------------------------------------------------
//
// An ImageRecord is bytes: a little-endian 16-bit width (bytes per row), a 16-bit height (rows),
// then width x height palette indices row by row, top row first, with no gap and no colour key.
// The blits take a pointer to its first byte. None of them waits for the retrace except
// ShiftRowsLeft.

inline constexpr std::size_t kImageHeaderBytes = 4;

inline std::uint16_t ImageWidth(const std::uint8_t* image) {
  return static_cast<std::uint16_t>(image[0] | (image[1] << 8));
}
inline std::uint16_t ImageHeight(const std::uint8_t* image) {
  return static_cast<std::uint16_t>(image[2] | (image[3] << 8));
}
// The whole record's length, 4 + width x height: what a caller checks against the memory that
// holds a record read from a file before drawing it.
inline std::size_t ImageRecordBytes(const std::uint8_t* image) {
  return kImageHeaderBytes + std::size_t{ImageWidth(image)} * ImageHeight(image);
}

// The BIOS video service, function 00h, with `mode` (kModeText, kModeGraphics). The BIOS clears
// the screen and loads the mode's standard palette; the routine does nothing else.
void SetVideoMode(std::uint8_t mode);

// Writes `colour` at (x, y) if 0 <= x <= 319 and 0 <= y <= 199; otherwise nothing.
void PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour);

// Copies row r of `image` to `destination` + r * `stride`, for every row, pixels of value 0 too.
// No clipping: the caller keeps every row inside the destination buffer (see the top of the file).
void DrawImage(const std::uint8_t* image, std::uint8_t* destination, std::uint16_t stride);

// Copies `image` to the framebuffer with its top-left pixel at (x, y), each image row one screen
// row below the one before. The part that lies off the screen is left out (clipped), so nothing
// is written outside the 320 x 200 pixels; the image bytes of that part are not read.
void PutImage(const std::uint8_t* image, std::int16_t x, std::int16_t y);

// Copies `height` rows of `width` bytes, row r from `source` + r * `sourceStride` to
// `destination` + r * `destinationStride`. Source and destination may be any buffers, the
// framebuffer included; the caller keeps every row inside them. Rows go from first to last and
// each row is copied as if through a buffer of its own (memmove), so overlapping rows give a
// defined result: row r reads what rows 0 to r - 1 have already written.
void CopyBlock(const std::uint8_t* source, std::uint16_t sourceStride, std::uint16_t width,
               std::uint16_t height, std::uint8_t* destination, std::uint16_t destinationStride);

// Waits for the end of a retrace, then moves the content of each of `rows` consecutive rows of
// `rowLength` bytes, starting at `buffer`, `shift` bytes to the left; the last `shift` bytes of
// each row keep their values. The caller keeps the rows * rowLength bytes inside `buffer`. With
// `shift` > `rowLength` the rows are left unchanged (the wait still takes place), as they are
// with `rows` 0.
void ShiftRowsLeft(std::uint8_t* buffer, std::uint16_t rowLength, std::uint16_t shift,
                   std::uint16_t rows);

}  // namespace vga13
