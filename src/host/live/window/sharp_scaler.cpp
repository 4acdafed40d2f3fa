/*
 * Scales in two passes through tables of taps worked out in the constructor: Scale blends each
 * source row across into rows_, then blends those rows down into `dst`. Between calls rows_ and
 * last_ keep the stretched rows and the source they came from, so an unchanged row skips the first
 * pass. A partial Scale therefore needs `dst` as the previous one left it.
 */
#include "host/live/window/sharp_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {

namespace {

// The blend of two 0x00RRGGBB pixels, `weight` 256ths of the way from a to b; two channels at a
// time, each with room for the product.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  // The two weights add up to 256, so a channel reaches at most 255 * 256 = 65280, which fits in
  // 16 bits: blue's sum cannot run into red's. The masks afterwards drop the fractions.
  std::uint32_t keep = 256 - weight;
  std::uint32_t red_blue = ((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight) >> 8;
  std::uint32_t green = ((a & 0x00FF00) * keep + (b & 0x00FF00) * weight) >> 8;
  return (red_blue & 0xFF00FF) | (green & 0x00FF00);
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::Taps(int src, int dst) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(0, dst)));
  if (src <= 0 || dst <= 0) return taps;
  // Rounded up, so the prescaled image is never smaller than the target: 320 to 800 gives a factor
  // of 3 and 960 prescaled pixels.
  const int factor = std::max(1, (dst + src - 1) / src);
  const int prescaled = src * factor;
  for (int i = 0; i < dst; ++i) {
    // The target pixel's centre in the prescaled image, where a bilinear filter samples it;
    // clamped at the edges as a texture is.
    double at = (i + 0.5) * prescaled / dst - 0.5;
    at = std::clamp(at, 0.0, static_cast<double>(prescaled - 1));
    int left = static_cast<int>(std::floor(at));
    int right = std::min(left + 1, prescaled - 1);
    int weight = static_cast<int>(std::lround((at - left) * 256.0));
    // Dividing by the factor leads back to source pixels. For 2 to 3 the factor is 2: target pixel
    // 1 samples at 1.5, between prescaled 1 and 2, so it takes source 0 and 1 with weight 128.
    // Pixels 0 and 2 fall within one source pixel and become copies.
    int first = left / factor, second = right / factor;
    // Rounding can reach 256 when the sample lies almost on the right pixel; that is a plain copy
    // of it, and weights stay within 0 to 255.
    if (weight >= 256) {
      first = second;
      weight = 0;
    }
    if (first == second) weight = 0;
    taps[static_cast<std::size_t>(i)] = {first, second, weight};
  }
  return taps;
}

SharpScaler::SharpScaler(int src_width, int src_height, int dst_width, int dst_height)
    : src_width_(src_width),
      src_height_(src_height),
      dst_width_(dst_width),
      dst_height_(dst_height),
      x_taps_(Taps(src_width, dst_width)),
      y_taps_(Taps(src_height, dst_height)),
      rows_(static_cast<std::size_t>(std::max(0, src_height)) * std::max(0, dst_width)) {}

SharpScaler::Rows SharpScaler::Scale(const std::uint32_t* src, std::uint32_t* dst, int dst_pitch,
                                     bool whole) {
  Rows written;
  if (src_width_ <= 0 || src_height_ <= 0 || dst_width_ <= 0 || dst_height_ <= 0) return written;
  const std::size_t row_bytes = static_cast<std::size_t>(src_width_) * sizeof *src;
  // The first call has no last image to compare with, so it writes everything whatever the caller
  // asked.
  whole = whole || !have_last_;
  last_.resize(static_cast<std::size_t>(src_width_) * src_height_);
  changed_.assign(static_cast<std::size_t>(src_height_), 0);
  for (int y = 0; y < src_height_; ++y) {
    const std::uint32_t* in = src + static_cast<std::size_t>(y) * src_width_;
    std::uint32_t* last = &last_[static_cast<std::size_t>(y) * src_width_];
    if (!whole && std::memcmp(in, last, row_bytes) == 0) continue;
    std::memcpy(last, in, row_bytes);
    changed_[static_cast<std::size_t>(y)] = 1;
    std::uint32_t* out = &rows_[static_cast<std::size_t>(y) * dst_width_];
    for (int x = 0; x < dst_width_; ++x) {
      const Tap& tap = x_taps_[static_cast<std::size_t>(x)];
      out[x] = tap.weight == 0
                   ? in[tap.first]
                   : Blend(in[tap.first], in[tap.second], static_cast<std::uint32_t>(tap.weight));
    }
  }
  have_last_ = true;
  written.first = dst_height_;
  for (int y = 0; y < dst_height_; ++y) {
    const Tap& tap = y_taps_[static_cast<std::size_t>(y)];
    // The second row matters only with a nonzero weight, as a plain copy never reads it.
    if (!whole && !changed_[static_cast<std::size_t>(tap.first)] &&
        !(tap.weight != 0 && changed_[static_cast<std::size_t>(tap.second)])) {
      continue;
    }
    // The result is one span around all the rows written: if only rows 3 and 90 were, it is [3,
    // 91), and those between keep their old pixels.
    written.first = std::min(written.first, y);
    written.end = y + 1;
    std::uint32_t* out = dst + static_cast<std::size_t>(y) * dst_pitch;
    const std::uint32_t* a = &rows_[static_cast<std::size_t>(tap.first) * dst_width_];
    if (tap.weight == 0) {
      std::memcpy(out, a, static_cast<std::size_t>(dst_width_) * sizeof *out);
      continue;
    }
    const std::uint32_t* b = &rows_[static_cast<std::size_t>(tap.second) * dst_width_];
    for (int x = 0; x < dst_width_; ++x) {
      out[x] = Blend(a[x], b[x], static_cast<std::uint32_t>(tap.weight));
    }
  }
  // With nothing written, `first` still holds dst_height_; this makes the span the empty [0, 0).
  if (written.end == 0) written.first = 0;
  return written;
}

}  // namespace host
