// The text screen's font compiled into the web player (see font_source_main.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "host/common/font.h"

namespace host {

inline constexpr int kTextFontBytes = 256 * kGlyphHeight;

// Row r of the glyph for code c at [c * kGlyphHeight + r]; bit 7 is the leftmost dot.
extern const std::array<std::uint8_t, kTextFontBytes> kTextFontRows;

inline Font CompiledTextFont() {
  Font font;
  for (int code = 0; code < 256; ++code) {
    for (int row = 0; row < kGlyphHeight; ++row) {
      font.SetGlyphRow(static_cast<std::uint8_t>(code), row,
                       kTextFontRows[code * kGlyphHeight + row]);
    }
  }
  return font;
}

}  // namespace host
