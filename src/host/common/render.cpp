/*
 * Turns frames into palette indices, turns indices into colours, and decides whether two frames
 * would look the same. Drawing and comparison share the helpers for blink phases and the default
 * text palette, so a change to how text is drawn needs the matching change in the comparison, or
 * hosts would skip frames that differ. FrameCopy keeps a frame's memory in buffers of its own and
 * sets the pointers into them each time a view is asked for.
 */
#include "host/common/render.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/dac.h"

namespace host {

namespace {

constexpr std::size_t kTextBytes = platform::kTextColumns * platform::kTextRows * 2;

const std::uint8_t* AttributePaletteOf(const platform::Frame& frame) {
  return frame.attribute_palette != nullptr ? frame.attribute_palette
                                            : platform::kTextAttributePalette.data();
}

bool AnyBlinking(const std::uint8_t* cells) {
  // Cells are pairs of character and attribute, so the attributes are the odd bytes.
  for (std::size_t i = 1; i < kTextBytes; i += 2) {
    if ((cells[i] & 0x80) != 0) return true;
  }
  return false;
}

bool TextLooksAlike(const platform::Frame& a, const platform::Frame& b) {
  if (std::memcmp(a.cells, b.cells, kTextBytes) != 0) return false;
  if (std::memcmp(AttributePaletteOf(a), AttributePaletteOf(b), 16) != 0) return false;
  BlinkPhase pa = BlinkPhaseOf(a), pb = BlinkPhaseOf(b);
  if (CursorOnScreen(a) != CursorOnScreen(b)) return false;
  // Both frames agree on this by now, so asking `a` is enough. An off-screen cursor may differ in
  // place, shape or phase without any visible change.
  if (CursorOnScreen(a)) {
    if (a.cursor_row != b.cursor_row || a.cursor_column != b.cursor_column ||
        a.cursor_start_line != b.cursor_start_line || a.cursor_end_line != b.cursor_end_line ||
        pa.cursor_shown != pb.cursor_shown) {
      return false;
    }
  }
  // The phase matters only if some cell blinks, and the cells are already known to be equal, so
  // one frame's are searched.
  return pa.characters_shown == pb.characters_shown || !AnyBlinking(a.cells);
}

// For each glyph row's 8 bits, the 8 dots as bytes from the left: 0xFF where a bit is set.
struct DotMasks {
  std::array<std::uint64_t, 256> masks{};
  DotMasks() {
    for (int bits = 0; bits < 256; ++bits) {
      std::array<std::uint8_t, 8> dots{};
      for (int dot = 0; dot < 8; ++dot) dots[dot] = (bits & (0x80 >> dot)) ? 0xFF : 0x00;
      // The dots are copied in memory order here and again in RenderCell, so the leftmost dot
      // comes first whatever the machine's byte order. For bits A0h the bytes are FF 00 FF 00 00
      // 00 00 00.
      std::memcpy(&masks[bits], dots.data(), 8);
    }
  }
};

// Built on the first call and shared by later ones; a local static is initialised once even if
// several threads arrive together.
const DotMasks& Dots() {
  static const DotMasks dots;
  return dots;
}

// Draws cell (column, row) into the 720 x 400 image.
void RenderCell(const platform::Frame& frame, const Font& font, const std::uint8_t* palette,
                BlinkPhase phase, int column, int row, std::uint8_t* image) {
  const std::uint8_t* cell = frame.cells + (row * platform::kTextColumns + column) * 2;
  std::uint8_t ch = cell[0], attr = cell[1];
  // The mask 7 keeps the blink bit out of the background: attribute 9Eh takes entry 14 as
  // foreground and entry 1 as background, and blinks.
  std::uint8_t fg = palette[attr & 0x0F], bg = palette[(attr >> 4) & 0x07];
  bool fg_shown = (attr & 0x80) == 0 || phase.characters_shown;
  bool line_graphics = ch >= 0xC0 && ch <= 0xDF;
  bool cursor_here = phase.cursor_shown && frame.cursor_row == row && frame.cursor_column == column;
  // The multiplication copies the index into all eight bytes: 07h becomes 0707070707070707h.
  const std::uint64_t fg8 = 0x0101010101010101ULL * fg, bg8 = 0x0101010101010101ULL * bg;
  const DotMasks& dots = Dots();
  for (int line = 0; line < kCellHeight; ++line) {
    std::uint8_t bits = fg_shown ? font.GlyphRow(ch, line) : 0;
    // Applied after the blink test, so the cursor is drawn even while the character under it is
    // hidden.
    if (cursor_here && line >= frame.cursor_start_line && line <= frame.cursor_end_line) {
      bits = 0xFF;
    }
    std::uint8_t* out = image + (row * kCellHeight + line) * kTextPixelWidth + column * kCellWidth;
    const std::uint64_t mask = dots.masks[bits];
    // Each byte takes the foreground where the mask is FFh and the background where it is 0,
    // giving eight pixels without a branch per dot.
    const std::uint64_t eight = (fg8 & mask) | (bg8 & ~mask);
    std::memcpy(out, &eight, 8);
    out[8] = (line_graphics && (bits & 0x01)) ? fg : bg;
  }
}

void RenderText(const platform::Frame& frame, const Font& font, IndexedImage& out) {
  out.width = kTextPixelWidth;
  out.height = kTextPixelHeight;
  // The cells cover the whole image, so whatever a reused buffer held is overwritten.
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  const std::uint8_t* palette = AttributePaletteOf(frame);
  BlinkPhase phase = BlinkPhaseOf(frame);
  for (int row = 0; row < platform::kTextRows; ++row) {
    for (int column = 0; column < platform::kTextColumns; ++column) {
      RenderCell(frame, font, palette, phase, column, row, out.pixels.data());
    }
  }
}

}  // namespace

void RenderIndices(const platform::Frame& frame, const Font& font, IndexedImage& out) {
  if (frame.mode == platform::kModeGraphics && frame.pixels != nullptr) {
    out.width = platform::kGraphicsWidth;
    out.height = platform::kGraphicsHeight;
    out.pixels.assign(frame.pixels, frame.pixels + platform::kGraphicsBytes);
  } else if (frame.mode == platform::kModeText && frame.cells != nullptr) {
    RenderText(frame, font, out);
  } else {
    // Clearing matters because the caller may reuse `out`: otherwise it would still hold the frame
    // before.
    out.width = out.height = 0;
    out.pixels.clear();
  }
}

std::array<std::uint8_t, platform::kDacBytes> DacToRgb(const std::uint8_t* dac) {
  std::array<std::uint8_t, platform::kDacBytes> rgb;
  for (int i = 0; i < platform::kDacBytes; ++i) rgb[i] = Dac6To8(dac[i]);
  return rgb;
}

void IndicesToRgb(std::span<const std::uint8_t> indices, const std::uint8_t* dac,
                  std::uint8_t* rgb) {
  std::array<std::uint8_t, platform::kDacBytes> colours = DacToRgb(dac);
  for (std::uint8_t index : indices) {
    const std::uint8_t* c = &colours[index * 3];
    *rgb++ = c[0];
    *rgb++ = c[1];
    *rgb++ = c[2];
  }
}

void IndicesToXrgb(std::span<const std::uint8_t> indices, const std::uint8_t* dac,
                   std::uint32_t* out) {
  // Converting the 256 entries once leaves a single table lookup per pixel. An entry of 63, 0, 31
  // becomes 00FF007Dh.
  std::array<std::uint32_t, platform::kDacEntries> colours;
  for (int i = 0; i < platform::kDacEntries; ++i) {
    colours[i] = static_cast<std::uint32_t>(Dac6To8(dac[i * 3])) << 16 |
                 static_cast<std::uint32_t>(Dac6To8(dac[i * 3 + 1])) << 8 | Dac6To8(dac[i * 3 + 2]);
  }
  for (std::uint8_t index : indices) *out++ = colours[index];
}

// The division numbers the phases from 0, and the even ones are shown. At frame 20 the cursor is
// in phase 2 and shown, the blinking characters in phase 1 and hidden.
BlinkPhase BlinkPhaseOf(const platform::Frame& frame) {
  return {(frame.frames_in_mode / kCursorBlinkFrames) % 2 == 0,
          (frame.frames_in_mode / kCharacterBlinkFrames) % 2 == 0};
}

bool CursorOnScreen(const platform::Frame& frame) {
  return frame.cursor_row >= 0 && frame.cursor_row < platform::kTextRows &&
         frame.cursor_column >= 0 && frame.cursor_column < platform::kTextColumns &&
         frame.cursor_start_line <= frame.cursor_end_line;
}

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

void FrameCopy::Assign(const platform::Frame& frame) {
  // This also copies the caller's pointers, which may dangle later. view() only tests them for
  // null and puts its own in their place; they must not be followed.
  frame_ = frame;
  if (frame.pixels != nullptr) {
    memory_.assign(frame.pixels, frame.pixels + platform::kGraphicsBytes);
  } else if (frame.cells != nullptr) {
    memory_.assign(frame.cells, frame.cells + platform::kTextColumns * platform::kTextRows * 2);
  } else {
    memory_.clear();
  }
  if (frame.dac != nullptr) std::copy_n(frame.dac, platform::kDacBytes, dac_.begin());
  if (frame.attribute_palette != nullptr) {
    std::copy_n(frame.attribute_palette, attribute_palette_.size(), attribute_palette_.begin());
  }
}

platform::Frame FrameCopy::view() const {
  platform::Frame frame = frame_;
  frame.pixels = frame_.pixels != nullptr ? memory_.data() : nullptr;
  frame.cells = frame_.cells != nullptr ? memory_.data() : nullptr;
  frame.dac = dac_.data();
  // A missing palette stays null in the view, so that the standard one still applies when it is
  // drawn or compared.
  frame.attribute_palette =
      frame_.attribute_palette != nullptr ? attribute_palette_.data() : nullptr;
  return frame;
}

}  // namespace host
