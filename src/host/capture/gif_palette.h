// Frames for ffmpeg's GIF encoder, made so that any palette comes out right.
//
// The encoder takes palette images (indices and 256 colours a frame) and has two habits that
// go wrong with a VGA palette. It shrinks each frame's local palette to the distinct colours,
// but an index whose colour repeats an earlier entry then points at the shrunk palette's first
// entry (black here) instead of at its colour (Debian's ffmpeg 5.1; the green ramp repeats
// colours at most of its indices). And a frame whose palette equals the first frame's is
// written against the global palette with the unchanged pixels left transparent, unchanged
// meaning "the same index as in the frame before", which shows the wrong colour when the frame
// before had another palette.
//
// So each frame is drawn through the first entry of every colour (no index with a repeated
// colour is ever used), and a frame whose palette equals the first frame's right after one
// that did not gets one entry's alpha 0xFE instead of 0xFF: the encoder still takes the
// colour as opaque (it takes alpha below 128 as transparent, and writes only the RGB) but
// compares palettes with alpha, so it writes that frame whole, with its own palette.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace host {

class GifPalettes {
 public:
  using Palette = std::array<std::uint32_t, 256>;  // 0xAARRGGBB

  // For the next frame of the GIF, in order: rewrites `indices` in place to the first entry of
  // each one's colour and returns the palette to hand over with them. `colours` is the frame's
  // 256 colours as 0xRRGGBB.
  Palette Next(const std::array<std::uint32_t, 256>& colours, std::span<std::uint8_t> indices);

 private:
  std::optional<Palette> first_;
  Palette previous_{};  // as handed over, alpha included
};

}  // namespace host
