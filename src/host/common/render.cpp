#include "host/common/render.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/dac.h"

namespace host {

namespace {

struct TextPhase {
  bool cursor_shown;
  bool blinking_shown;  // the foreground of cells with the blink attribute
};

TextPhase PhaseOf(const platform::Frame& frame) {
  return {(frame.frames_in_mode / kCursorBlinkFrames) % 2 == 0,
          (frame.frames_in_mode / kCharacterBlinkFrames) % 2 == 0};
}

// Draws cell (column, row) into the 720 x 400 image.
void RenderCell(const platform::Frame& frame, const Font& font, const std::uint8_t* palette,
                TextPhase phase, int column, int row, std::uint8_t* image) {
  const std::uint8_t* cell = frame.cells + (row * platform::kTextColumns + column) * 2;
  std::uint8_t ch = cell[0], attr = cell[1];
  std::uint8_t fg = palette[attr & 0x0F], bg = palette[(attr >> 4) & 0x07];
  bool fg_shown = (attr & 0x80) == 0 || phase.blinking_shown;
  bool line_graphics = ch >= 0xC0 && ch <= 0xDF;
  bool cursor_here = phase.cursor_shown && frame.cursor_row == row && frame.cursor_column == column;
  for (int line = 0; line < kCellHeight; ++line) {
    std::uint8_t bits = fg_shown ? font.GlyphRow(ch, line) : 0;
    if (cursor_here && line >= frame.cursor_start_line && line <= frame.cursor_end_line) {
      bits = 0xFF;
    }
    std::uint8_t* out = image + (row * kCellHeight + line) * kTextPixelWidth + column * kCellWidth;
    for (int dot = 0; dot < 8; ++dot) out[dot] = (bits & (0x80 >> dot)) ? fg : bg;
    out[8] = (line_graphics && (bits & 0x01)) ? fg : bg;
  }
}

void RenderText(const platform::Frame& frame, const Font& font, IndexedImage& out) {
  out.width = kTextPixelWidth;
  out.height = kTextPixelHeight;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  const std::uint8_t* palette = frame.attribute_palette != nullptr
                                    ? frame.attribute_palette
                                    : platform::kTextAttributePalette.data();
  TextPhase phase = PhaseOf(frame);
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
  std::array<std::uint32_t, platform::kDacEntries> colours;
  for (int i = 0; i < platform::kDacEntries; ++i) {
    colours[i] = static_cast<std::uint32_t>(Dac6To8(dac[i * 3])) << 16 |
                 static_cast<std::uint32_t>(Dac6To8(dac[i * 3 + 1])) << 8 | Dac6To8(dac[i * 3 + 2]);
  }
  for (std::uint8_t index : indices) *out++ = colours[index];
}

bool SamePicture(const platform::Frame& a, const platform::Frame& b) {
  if (a.mode != b.mode) return false;
  if (std::memcmp(a.dac, b.dac, platform::kDacBytes) != 0) return false;
  if (a.mode == platform::kModeGraphics) {
    return std::memcmp(a.pixels, b.pixels, platform::kGraphicsBytes) == 0;
  }
  if (a.cells == nullptr || b.cells == nullptr) return a.cells == b.cells;
  auto phase = [](const platform::Frame& f) {
    return std::pair(f.frames_in_mode / kCursorBlinkFrames % 2,
                     f.frames_in_mode / kCharacterBlinkFrames % 2);
  };
  return std::memcmp(a.cells, b.cells, platform::kTextColumns * platform::kTextRows * 2) == 0 &&
         std::memcmp(a.attribute_palette, b.attribute_palette, 16) == 0 &&
         a.cursor_row == b.cursor_row && a.cursor_column == b.cursor_column &&
         a.cursor_start_line == b.cursor_start_line && a.cursor_end_line == b.cursor_end_line &&
         phase(a) == phase(b);
}

void FrameCopy::Assign(const platform::Frame& frame) {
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
  frame.attribute_palette =
      frame_.attribute_palette != nullptr ? attribute_palette_.data() : nullptr;
  return frame;
}

}  // namespace host
