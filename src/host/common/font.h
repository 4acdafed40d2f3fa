// The text screen's character generator: an 8 x 16 dot glyph for each of the 256 codes of code
// page 437, parsed from a PSF console font's bytes (version 1 or 2). Reading the font files is
// the native hosts' (font_file.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

class Font {
 public:
  // A font of blank glyphs (tests build their own glyphs with SetGlyphRow).
  Font() = default;

  // Parses an inflated PSF image. A font with a Unicode table is mapped through it: code c gets
  // the glyph listed for c's code point in code page 437 (blank when the font has none). A font
  // without one must hold at least 256 glyphs in code page 437 order. Only 8 x 16 fonts are
  // accepted. Returns empty, with the reason in `error`, for anything malformed; never reads
  // outside `data`.
  static std::optional<Font> FromPsf(std::span<const std::uint8_t> data, std::string* error);

  // Row `row` (0-15) of the glyph for `code`: bit 7 is the leftmost dot.
  std::uint8_t GlyphRow(std::uint8_t code, int row) const {
    return rows_[code * kGlyphHeight + row];
  }
  const std::uint8_t* Glyph(std::uint8_t code) const { return &rows_[code * kGlyphHeight]; }
  void SetGlyphRow(std::uint8_t code, int row, std::uint8_t bits) {
    rows_[code * kGlyphHeight + row] = bits;
  }

 private:
  std::array<std::uint8_t, 256 * kGlyphHeight> rows_{};
};

}  // namespace host
