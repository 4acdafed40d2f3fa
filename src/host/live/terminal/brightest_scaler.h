// Resampling a palette image for a terminal's few cells so that single lit pixels survive:
// where the output is smaller than the source, each output pixel takes the brightest source
// pixel of the area it covers (a star of one pixel among 5 x 4 black ones stays a lit cell,
// where an average would leave a twentieth of its light); where the output is larger, the
// source pixel it falls on.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace host {

class BrightestScaler {
 public:
  // Sizes of 0 or less give an empty picture.
  BrightestScaler(int src_width, int src_height, int dst_width, int dst_height);

  // `indices` holds src_width * src_height palette indices, `colours` the palette as 0xRRGGBB;
  // `out` gets dst_width * dst_height colours (0xRRGGBB), row by row.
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

  int src_width_, src_height_, dst_width_, dst_height_;
  std::vector<Span> x_spans_, y_spans_;
};

}  // namespace host
