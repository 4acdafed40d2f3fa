// From a displayed frame to pixels, for every host: first palette indices, as the VGA's
// attribute controller hands them to the DAC, then colours through the frame's DAC.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "host/common/font.h"
#include "platform/host.h"

namespace host {

// Text mode shows 80 x 25 cells of 9 x 16 dots: 720 x 400.
inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = kGlyphHeight;
inline constexpr int kTextPixelWidth = platform::kTextColumns * kCellWidth;
inline constexpr int kTextPixelHeight = platform::kTextRows * kCellHeight;

// The VGA's blink counters, in frames since the mode switch: the cursor shows for 8 frames and
// hides for 8; a character with the blink attribute shows its foreground for 16 and hides it
// for 16. Both start in the shown phase.
inline constexpr std::int64_t kCursorBlinkFrames = 8;
inline constexpr std::int64_t kCharacterBlinkFrames = 16;

// An image of palette indices, row by row with no gaps.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// The palette indices the VGA shows for `frame`: mode 13h 320 x 200, the framebuffer as it is;
// text mode 720 x 400. A text cell's character `ch` and attribute `attr` give the foreground
// attribute_palette[attr & 0Fh] and the background attribute_palette[(attr >> 4) & 7]; bit 7 of
// the attribute is blink. Each cell is the glyph's 8 dots and a ninth, which repeats the eighth
// for the line-drawing codes C0h-DFh and is background otherwise. The cursor sets every dot of
// its scan lines (cursor_start_line to cursor_end_line, none when start > end) in its cell,
// so it is drawn in the cell's foreground colour, blinking on its own counter; a cursor row of
// 25 or more is off the screen. Any other mode gives an empty image.
void RenderIndices(const platform::Frame& frame, const Font& font, IndexedImage& out);

// A 6-bit DAC intensity (0-63) as an 8-bit colour component, rounded to nearest.
constexpr std::uint8_t Dac6To8(std::uint8_t v) {
  return static_cast<std::uint8_t>(((v & 0x3F) * 255 + 31) / 63);
}

// The 256 DAC entries (kDacBytes of 6-bit red, green, blue) as 8-bit red, green, blue.
std::array<std::uint8_t, platform::kDacBytes> DacToRgb(const std::uint8_t* dac);

// Colours for `indices` through `dac`: 3 bytes (red, green, blue) per pixel into `rgb`, which
// holds 3 * indices.size() bytes.
void IndicesToRgb(std::span<const std::uint8_t> indices, const std::uint8_t* dac,
                  std::uint8_t* rgb);
// The same as 32-bit pixels 0x00RRGGBB (SDL's XRGB8888), `out` holding indices.size() values.
void IndicesToXrgb(std::span<const std::uint8_t> indices, const std::uint8_t* dac,
                   std::uint32_t* out);

// The blink phases of `frame`, counted in frames since the mode switch (the one place that
// counts them): whether the cursor and the foreground of cells with the blink attribute are in
// their shown phase.
struct BlinkPhase {
  bool cursor_shown;
  bool characters_shown;
};
BlinkPhase BlinkPhaseOf(const platform::Frame& frame);

// Whether a text-mode frame's cursor is on the screen at all: its cell within the 80 x 25, and
// scan lines to show (start <= end). Its blink phase aside.
bool CursorOnScreen(const platform::Frame& frame);

// The one rule for "these two frames look the same", for every host that skips a frame showing
// nothing new: true when RenderIndices gives the same image for both and their DACs agree. The
// same mode and DAC; in mode 13h the same pixels; in text mode the same cells, the same attribute
// palette (the standard one where a frame has none), and the same cursor and its blink phase
// where the cursor is on the screen, the same character blink phase where a cell blinks. A frame
// missing its memory or DAC looks like no other.
bool FramesLookAlike(const platform::Frame& a, const platform::Frame& b);

// An owned copy of a Frame, for a host that keeps a frame beyond the callback that handed it
// over (to another thread, or to show it again later).
class FrameCopy {
 public:
  FrameCopy() = default;
  explicit FrameCopy(const platform::Frame& frame) { Assign(frame); }
  void Assign(const platform::Frame& frame);
  // The frame, its pointers into this copy: valid while the copy lives and is not reassigned.
  platform::Frame view() const;
  bool empty() const { return frame_.mode == 0; }

 private:
  platform::Frame frame_;
  std::vector<std::uint8_t> memory_;  // the framebuffer or the text cells
  std::array<std::uint8_t, platform::kDacBytes> dac_{};
  std::array<std::uint8_t, 16> attribute_palette_{};
};

}  // namespace host
