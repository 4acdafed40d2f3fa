// What the GIF encoder is handed: every colour drawn through its first palette entry, and a
// return to the first frame's palette marked so that the encoder writes the frame whole.
#include "host/capture/gif_palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace host {
namespace {

using Colours = std::array<std::uint32_t, 256>;

// A palette like the green ramp: entry i is (i / 5, i / 4, i / 5), so most colours repeat.
Colours Ramp() {
  Colours colours;
  for (std::uint32_t i = 0; i < 256; ++i) colours[i] = (i / 5) << 16 | (i / 4) << 8 | (i / 5);
  return colours;
}

TEST(GifPalettes, EachColourIsDrawnThroughItsFirstEntry) {
  GifPalettes palettes;
  Colours ramp = Ramp();
  std::vector<std::uint8_t> indices = {0, 1, 4, 5, 19, 20, 21, 255};
  GifPalettes::Palette palette = palettes.Next(ramp, indices);
  // 0..3 are black; 4 is (0, 1, 0); 5 (1, 1, 1); 19 (3, 4, 3) repeats 16; 20 (4, 5, 4) is
  // first, 21 repeats it; 255 (51, 63, 51) is first.
  EXPECT_EQ(indices, (std::vector<std::uint8_t>{0, 0, 4, 5, 16, 20, 20, 255}));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(palette[i], 0xFF000000u | ramp[i]) << i;
  // Whatever the index, the colour drawn is the one the frame asked for.
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> drawn = all;
  palette = palettes.Next(ramp, drawn);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(palette[drawn[i]] & 0xFFFFFF, ramp[i]) << i;
    for (int j = 0; j < drawn[i]; ++j) EXPECT_NE(ramp[j], ramp[i]) << i;
  }
}

TEST(GifPalettes, AReturnToTheFirstPaletteIsMarkedOnce) {
  GifPalettes palettes;
  Colours first = Ramp(), other = Ramp();
  other[7] = 0x123456;
  std::vector<std::uint8_t> indices = {7};
  const struct {
    const Colours* colours;
    bool marked;
  } frames[] = {{&first, false}, {&first, false}, {&other, false}, {&first, true},
                {&first, false}, {&other, false}, {&first, true}};
  for (const auto& frame : frames) {
    GifPalettes::Palette palette = palettes.Next(*frame.colours, indices);
    // Opaque either way (the encoder takes alpha below 128 as transparent).
    EXPECT_EQ(palette[0] >> 24, frame.marked ? 0xFEu : 0xFFu);
    for (int i = 1; i < 256; ++i) EXPECT_EQ(palette[i] >> 24, 0xFFu);
  }
}

}  // namespace
}  // namespace host
