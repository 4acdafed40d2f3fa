/*
 * Remaps one frame's indices and builds its palette, choosing the alpha mark from what earlier
 * calls left, so frames must come in order.
 */
#include "host/capture/gif_palette.h"

#include <algorithm>

namespace host {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kOpaqueButMarked = 0xFE000000u;
constexpr std::uint32_t kRgb = 0x00FFFFFFu;

bool SameColours(const GifPalettes::Palette& a, const GifPalettes::Palette& b) {
  return std::equal(a.begin(), a.end(), b.begin(),
                    [](std::uint32_t x, std::uint32_t y) { return ((x ^ y) & kRgb) == 0; });
}

}  // namespace

GifPalettes::Palette GifPalettes::Next(const std::array<std::uint32_t, 256>& colours,
                                       std::span<std::uint8_t> indices) {
  Palette palette;
  std::array<std::uint8_t, 256> first_of_colour;
  for (int i = 0; i < 256; ++i) {
    palette[i] = kOpaque | (colours[i] & kRgb);
    int first = i;
    for (int j = 0; j < i; ++j) {
      if (palette[j] == palette[i]) {
        first = j;
        break;
      }
    }
    // If entries 3 and 7 share a colour, index 7 becomes 3.
    first_of_colour[i] = static_cast<std::uint8_t>(first);
  }
  for (std::uint8_t& index : indices) index = first_of_colour[index];
  if (!first_) {
    first_ = palette;
  } else if (palette == *first_ && !SameColours(previous_, *first_)) {
    palette[0] = kOpaqueButMarked | (palette[0] & kRgb);
  }
  previous_ = palette;
  return palette;
}

}  // namespace host
