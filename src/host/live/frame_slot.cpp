/*
 * Decides whether two frames would show the same picture. It compares what is visible and not
 * every field: cursor fields count only while the cursor shows, and frame counters only through
 * the blink phase they give. Mode and DAC are compared first, then pixels or text, and missing
 * data for these counts as a difference.
 */
#include "host/live/frame_slot.h"

#include <cstring>

namespace host {

namespace {

constexpr std::size_t kTextBytes = platform::kTextColumns * platform::kTextRows * 2;

bool CursorShown(const platform::Frame& f) {
  // A start line below the end line hides the cursor, as does a position off the screen.
  return f.cursor_row >= 0 && f.cursor_row < platform::kTextRows && f.cursor_column >= 0 &&
         f.cursor_column < platform::kTextColumns && f.cursor_start_line <= f.cursor_end_line;
}

bool AnyBlinking(const std::uint8_t* cells) {
  // Attributes are the odd bytes, and their top bit means blinking.
  for (std::size_t i = 1; i < kTextBytes; i += 2) {
    if ((cells[i] & 0x80) != 0) return true;
  }
  return false;
}

bool TextLooksAlike(const platform::Frame& a, const platform::Frame& b) {
  if (std::memcmp(a.cells, b.cells, kTextBytes) != 0) return false;
  // The same pointer, or none on both sides, needs no comparison; one missing palette makes the
  // frames differ.
  bool palettes_alike = a.attribute_palette == b.attribute_palette ||
                        (a.attribute_palette != nullptr && b.attribute_palette != nullptr &&
                         std::memcmp(a.attribute_palette, b.attribute_palette, 16) == 0);
  if (!palettes_alike) return false;
  if (CursorShown(a) != CursorShown(b)) return false;
  if (CursorShown(a)) {
    // The phase flips every kCursorBlinkFrames frames: counters 0 and 2 * kCursorBlinkFrames look
    // alike, 0 and kCursorBlinkFrames do not.
    if (a.cursor_row != b.cursor_row || a.cursor_column != b.cursor_column ||
        a.cursor_start_line != b.cursor_start_line || a.cursor_end_line != b.cursor_end_line ||
        (a.frames_in_mode / kCursorBlinkFrames) % 2 !=
            (b.frames_in_mode / kCursorBlinkFrames) % 2) {
      return false;
    }
  }
  // Looking at a's cells is enough, since b's were found equal above.
  return !AnyBlinking(a.cells) || (a.frames_in_mode / kCharacterBlinkFrames) % 2 ==
                                      (b.frames_in_mode / kCharacterBlinkFrames) % 2;
}

}  // namespace

bool FramesLookAlike(const platform::Frame& a, const platform::Frame& b) {
  if (a.mode != b.mode || a.dac == nullptr || b.dac == nullptr ||
      std::memcmp(a.dac, b.dac, platform::kDacBytes) != 0) {
    return false;
  }
  if (a.mode == platform::kModeGraphics) {
    return a.pixels != nullptr && b.pixels != nullptr &&
           std::memcmp(a.pixels, b.pixels, platform::kGraphicsBytes) == 0;
  }
  if (a.mode == platform::kModeText) {
    return a.cells != nullptr && b.cells != nullptr && TextLooksAlike(a, b);
  }
  return true;  // a mode that shows nothing
}

}  // namespace host
