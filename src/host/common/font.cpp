/*
 * Turns the bytes of a PSF console font into the dot rows of a Font. FromPsf first has ReadHeader
 * recognise the version and fill a PsfLayout, then has ReadUnicodeTable map code points to glyphs
 * when the layout announces a table, and last copies one glyph for each character code. The order
 * matters: ReadHeader proves that the glyph data ends inside the input, and the later steps index
 * it on that strength. A failing step leaves its reason through Fail and ends the parse.
 */
#include "host/common/font.h"

#include <algorithm>
#include <map>

#include "platform/cp437.h"

namespace host {

namespace {

constexpr std::uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr std::uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTab = 0x02;
constexpr std::uint8_t kPsf1ModeSeq = 0x04;
constexpr std::uint32_t kPsf2HasUnicodeTable = 0x01;
constexpr std::size_t kPsf2HeaderSize = 32;

// What a PSF file holds, after its header has been checked.
struct PsfLayout {
  std::size_t glyph_offset = 0;
  std::size_t glyph_count = 0;
  std::size_t glyph_bytes = 0;  // bytes per glyph
  int height = 0;
  int width = 0;
  bool has_table = false;
  bool psf2 = false;
};

// Does no bounds check: the caller must know that four bytes exist at `at`. Each byte is widened
// before its shift, since a byte of 0x80 or more shifted by 24 as an int would reach the sign bit.
std::uint32_t Le32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

bool Fail(std::string* error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

bool ReadHeader(std::span<const std::uint8_t> d, PsfLayout& layout, std::string* error) {
  if (d.size() >= 4 && std::equal(kPsf1Magic, kPsf1Magic + 2, d.begin())) {
    std::uint8_t mode = d[2];
    layout.glyph_offset = 4;
    layout.glyph_count = (mode & kPsf1Mode512) ? 512 : 256;
    layout.height = d[3];
    layout.width = 8;
    // At 8 dots wide a row is one byte, so the height is also the glyph's size in bytes.
    layout.glyph_bytes = d[3];
    layout.has_table = (mode & (kPsf1ModeHasTab | kPsf1ModeSeq)) != 0;
  } else if (d.size() >= kPsf2HeaderSize && std::equal(kPsf2Magic, kPsf2Magic + 4, d.begin())) {
    std::uint32_t header_size = Le32(d, 8);
    // The upper bound keeps the start of the glyphs inside the data; a header longer than 32 bytes
    // is accepted and its extra bytes are skipped.
    if (header_size < kPsf2HeaderSize || header_size > d.size()) {
      return Fail(error, "bad PSF2 header size");
    }
    layout.psf2 = true;
    layout.glyph_offset = header_size;
    layout.has_table = (Le32(d, 12) & kPsf2HasUnicodeTable) != 0;
    layout.glyph_count = Le32(d, 16);
    layout.glyph_bytes = Le32(d, 20);
    std::uint32_t height = Le32(d, 24), width = Le32(d, 28);
    if (height != kGlyphHeight || width != kGlyphWidth) return Fail(error, "not an 8x16 font");
    layout.height = static_cast<int>(height);
    layout.width = static_cast<int>(width);
    // For 8 x 16 this is 16 * ((8 + 7) / 8) = 16 bytes, the one byte per row that FromPsf's copy
    // relies on.
    if (layout.glyph_bytes != static_cast<std::size_t>(height) * ((width + 7) / 8)) {
      return Fail(error, "PSF2 glyph size does not match its width and height");
    }
  } else {
    return Fail(error, "not a PSF font");
  }
  if (layout.height != kGlyphHeight) return Fail(error, "not an 8x16 font");
  if (layout.glyph_count == 0) return Fail(error, "font has no glyphs");
  // Both factors are below 2^32, so the product cannot overflow 64 bits.
  std::uint64_t glyph_end =
      layout.glyph_offset + static_cast<std::uint64_t>(layout.glyph_count) * layout.glyph_bytes;
  if (glyph_end > d.size()) return Fail(error, "font file is truncated");
  return true;
}

// Decodes one UTF-8 sequence at d[at]; advances `at`. False for a malformed or cut sequence.
bool DecodeUtf8(std::span<const std::uint8_t> d, std::size_t& at, char32_t& out) {
  std::uint8_t lead = d[at];
  int extra;
  if (lead < 0x80) {
    out = lead, extra = 0;
  } else if ((lead & 0xE0) == 0xC0) {
    out = lead & 0x1F, extra = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    out = lead & 0x0F, extra = 2;
  } else if ((lead & 0xF8) == 0xF0) {
    out = lead & 0x07, extra = 3;
  } else {
    return false;
  }
  if (d.size() - at - 1 < static_cast<std::size_t>(extra)) return false;
  for (int i = 1; i <= extra; ++i) {
    if ((d[at + i] & 0xC0) != 0x80) return false;
    out = out << 6 | (d[at + i] & 0x3F);
  }
  at += 1 + extra;
  return true;
}

// The Unicode table that follows the glyphs: for each glyph, its code points, then (ignored
// here) sequences of combining forms, then a terminator. Maps each single code point to the
// first glyph that lists it.
bool ReadUnicodeTable(std::span<const std::uint8_t> d, const PsfLayout& layout,
                      std::map<char32_t, std::size_t>& map, std::string* error) {
  std::size_t at = layout.glyph_offset + layout.glyph_count * layout.glyph_bytes;
  for (std::size_t glyph = 0; glyph < layout.glyph_count; ++glyph) {
    // Once a sequence starts, the rest of this glyph's entry is read but not mapped; the flag
    // starts afresh with the next glyph.
    bool in_sequence = false;
    while (true) {
      if (at >= d.size()) return Fail(error, "font's Unicode table is truncated");
      char32_t cp;
      if (layout.psf2) {
        // Neither 0xFF nor 0xFE can occur in UTF-8, so both markers are tested before decoding.
        if (d[at] == 0xFF) {
          ++at;
          break;
        }
        if (d[at] == 0xFE) {
          in_sequence = true, ++at;
          continue;
        }
        if (!DecodeUtf8(d, at, cp)) return Fail(error, "bad UTF-8 in the font's Unicode table");
      } else {
        if (d.size() - at < 2) return Fail(error, "font's Unicode table is truncated");
        cp = static_cast<char32_t>(d[at] | d[at + 1] << 8);
        at += 2;
        if (cp == 0xFFFF) break;
        if (cp == 0xFFFE) {
          in_sequence = true;
          continue;
        }
      }
      // emplace leaves an existing entry alone, which is what makes the first glyph win.
      if (!in_sequence) map.emplace(cp, glyph);
    }
  }
  return true;
}

}  // namespace

std::optional<Font> Font::FromPsf(std::span<const std::uint8_t> data, std::string* error) {
  PsfLayout layout;
  if (!ReadHeader(data, layout, error)) return std::nullopt;
  std::map<char32_t, std::size_t> map;
  if (layout.has_table) {
    if (!ReadUnicodeTable(data, layout, map, error)) return std::nullopt;
  } else if (layout.glyph_count < 256) {
    Fail(error, "font without a Unicode table has fewer than 256 glyphs");
    return std::nullopt;
  }
  Font font;
  for (int code = 0; code < 256; ++code) {
    std::size_t glyph = static_cast<std::size_t>(code);
    if (layout.has_table) {
      auto it = map.find(platform::Cp437ToUnicode(static_cast<std::uint8_t>(code)));
      if (it == map.end()) continue;  // the font cannot show it: blank
      glyph = it->second;
    }
    // In range either way: a mapped glyph is below glyph_count, and an unmapped code is below 256.
    // Code 65 of a version 1 font without a table starts at 4 + 65 * 16 = 1044.
    std::size_t at = layout.glyph_offset + glyph * layout.glyph_bytes;
    for (int row = 0; row < kGlyphHeight; ++row) {
      font.SetGlyphRow(static_cast<std::uint8_t>(code), row, data[at + row]);
    }
  }
  return font;
}

}  // namespace host
