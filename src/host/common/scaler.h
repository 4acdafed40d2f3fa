// Resampling an RGB image to another size by area: each output pixel is the average of the
// source area it covers. Exact copies at whole-number factors, no uneven pixel widths at others.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

class AreaScaler {
 public:
  AreaScaler(int src_width, int src_height, int dst_width, int dst_height);
  // `src` holds src_width * src_height RGB pixels, `dst` room for dst_width * dst_height.
  void Scale(const std::uint8_t* src, std::uint8_t* dst) const;

  int src_width() const { return src_width_; }
  int src_height() const { return src_height_; }

 private:
  struct Tap {
    int index;
    int weight;  // of kOne; the taps of an output pixel sum to kOne
  };
  struct Span {
    int first_tap;
    int taps;
  };
  // An output pixel of at most two source pixels: byte offsets of both (the same when there
  // is one) and their weights.
  struct Pair {
    int first, second;
    std::uint32_t first_weight, second_weight;
  };
  static constexpr int kBits = 8;
  static constexpr int kOne = 1 << kBits;
  static void Weights(int src, int dst, std::vector<Span>& spans, std::vector<Tap>& taps);
  void Across(const std::uint8_t* in, std::uint8_t* out) const;
  void AcrossInPairs(const std::uint8_t* in, std::uint8_t* out) const;

  int src_width_, src_height_, dst_width_, dst_height_;
  std::vector<Span> x_spans_, y_spans_;
  std::vector<Tap> x_taps_, y_taps_;
  std::vector<Pair> x_pairs_;  // empty when some output pixel takes more than two
  // Work space for the first pass (dst_width x src_height), so Scale allocates nothing; Scale
  // is therefore not to be called on two threads at once.
  mutable std::vector<std::uint8_t> row_pass_;
};

}  // namespace host
