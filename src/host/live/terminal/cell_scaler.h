// Resampling a palette image for a terminal's few cells so that both single lit pixels and the
// shapes of larger ones survive. Where the output is smaller than the source, each output pixel
// looks at the area of source pixels it covers:
// - a lit pixel with no lit neighbour (a star) gives the output pixel its own
//   colour whole, the brightest such pixel if there are several: a star of one pixel among 5 x 4
//   black ones stays a lit cell, where an average would leave a twentieth of its light;
// - else the lit pixels' mean colour, dimmed where they cover less than half the area (at a
//   quarter, half as bright): shapes keep their outlines and the gaps between letters stay dark,
//   where the brightest pixel of each area would swell each stroke over its neighbours.
// Where the output is larger, each output pixel is the source pixel it falls on.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace host {

class CellScaler {
 public:
  // Sizes of 0 or less give an empty picture.
  CellScaler(int src_width, int src_height, int dst_width, int dst_height);

  // `indices` holds src_width * src_height palette indices, `colours` the palette as 0xRRGGBB
  // (black, 0, is unlit); `out` gets dst_width * dst_height colours (0xRRGGBB), row by row.
  void Scale(const std::uint8_t* indices, const std::array<std::uint32_t, 256>& colours,
             std::vector<std::uint32_t>& out) const;

  int src_width() const { return src_width_; }
  int src_height() const { return src_height_; }
  int dst_width() const { return dst_width_; }
  int dst_height() const { return dst_height_; }

 private:
  struct Span {
    int first, end;  // source pixels [first, end), never empty
  };
  static std::vector<Span> Spans(int src, int dst);
  // For each source pixel: 0 unlit, 1 lit, 2 lit and alone (no lit neighbour).
  void MarkPixels(const std::uint8_t* indices, const std::array<std::uint32_t, 256>& colours) const;

  int src_width_, src_height_, dst_width_, dst_height_;
  std::vector<Span> x_spans_, y_spans_;
  mutable std::vector<std::uint8_t> marks_;  // scratch, src_width * src_height
};

}  // namespace host
