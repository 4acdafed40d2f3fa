// Sharp scaling on the processor, for renderers without a graphics processor behind them: the
// same picture as scaling the image up by whole factors with nearest neighbour (at least to
// the target size) and then smoothly (bilinearly) to the target, worked out in one pass. Most
// target pixels are a plain copy of one source pixel; only those on the seams between two
// source pixels blend them. The scaler remembers the last image, so that the next one redraws
// only the target rows whose source rows changed (a few stars, one line of text).
#pragma once

#include <cstdint>
#include <vector>

namespace host {

class SharpScaler {
 public:
  SharpScaler(int src_width, int src_height, int dst_width, int dst_height);

  // Target rows [first, end) that a Scale wrote.
  struct Rows {
    int first = 0;
    int end = 0;
  };

  // `src` holds src_width * src_height pixels 0x00RRGGBB, row by row; `dst` holds dst_height
  // rows of dst_width pixels, each row `dst_pitch` pixels after the one before. With `whole`,
  // every target row is written; else only those whose source rows differ from the last
  // Scale's, `dst` holding what that Scale wrote.
  Rows Scale(const std::uint32_t* src, std::uint32_t* dst, int dst_pitch, bool whole = true);

  int src_width() const { return src_width_; }
  int src_height() const { return src_height_; }
  int dst_width() const { return dst_width_; }
  int dst_height() const { return dst_height_; }

  // One target pixel along an axis: source pixels `first` and `second`, and how much of the
  // second it takes, in 256ths (0 when it is a plain copy of the first).
  struct Tap {
    int first;
    int second;
    int weight;
  };
  // The taps of `dst` target pixels from `src` source pixels along one axis.
  static std::vector<Tap> Taps(int src, int dst);

 private:
  int src_width_, src_height_, dst_width_, dst_height_;
  std::vector<Tap> x_taps_, y_taps_;
  std::vector<std::uint32_t> rows_;  // the horizontal pass: src_height rows of dst_width
  std::vector<std::uint32_t> last_;  // the last source image
  std::vector<char> changed_;        // per source row, in this Scale
  bool have_last_ = false;
};

}  // namespace host
