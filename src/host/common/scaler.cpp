#include "host/common/scaler.h"

#include <algorithm>

namespace host {

AreaScaler::AreaScaler(int src_width, int src_height, int dst_width, int dst_height)
    : src_width_(src_width),
      src_height_(src_height),
      dst_width_(dst_width),
      dst_height_(dst_height) {
  if (src_width <= 0 || src_height <= 0 || dst_width <= 0 || dst_height <= 0) {
    src_height_ = dst_width_ = dst_height_ = 0;  // nothing to scale: Scale writes nothing
    return;
  }
  Weights(src_width, dst_width, x_spans_, x_taps_);
  Weights(src_height, dst_height, y_spans_, y_taps_);
  row_pass_.resize(static_cast<std::size_t>(dst_width) * 3 * src_height);
  for (const Span& span : x_spans_) {
    if (span.taps > 2) {
      x_pairs_.clear();
      break;
    }
    const Tap& a = x_taps_[span.first_tap];
    const Tap& b = x_taps_[span.first_tap + span.taps - 1];
    x_pairs_.push_back({a.index * 3, b.index * 3, static_cast<std::uint32_t>(a.weight),
                        span.taps == 2 ? static_cast<std::uint32_t>(b.weight) : 0u});
  }
}

// Output pixel d covers source [d * src / dst, (d + 1) * src / dst); measured in units of
// 1 / dst source pixels, that is [d * src, (d + 1) * src), all integers. Each tap's weight is
// the rounded running total of the overlaps less the total before it, so that a pixel's
// weights sum to exactly kOne however many source pixels it covers (at 720 to 1 each of them
// alone rounds to nothing).
void AreaScaler::Weights(int src, int dst, std::vector<Span>& spans, std::vector<Tap>& taps) {
  for (int d = 0; d < dst; ++d) {
    std::int64_t lo = static_cast<std::int64_t>(d) * src, hi = lo + src;
    Span span{static_cast<int>(taps.size()), 0};
    std::int64_t covered = 0;
    int given = 0;
    for (std::int64_t i = lo / dst; i * dst < hi; ++i) {
      covered += std::min(hi, (i + 1) * dst) - std::max(lo, i * dst);
      int total = static_cast<int>((covered * kOne + src / 2) / src);
      int weight = total - given;
      given = total;
      if (weight == 0) continue;
      taps.push_back({static_cast<int>(i), weight});
      ++span.taps;
    }
    spans.push_back(span);
  }
}

// Across each source row first (into src_height rows of dst_width), then down whole rows at a
// time; 8-bit weights.
void AreaScaler::Scale(const std::uint8_t* src, std::uint8_t* dst) const {
  const std::size_t src_row = static_cast<std::size_t>(src_width_) * 3;
  const std::size_t dst_row = static_cast<std::size_t>(dst_width_) * 3;
  for (int y = 0; y < src_height_; ++y) {
    Across(src + y * src_row, &row_pass_[y * dst_row]);
  }
  constexpr std::uint32_t kRound = kOne / 2;
  for (int y = 0; y < dst_height_; ++y) {
    const Span& span = y_spans_[y];
    const Tap* taps = &y_taps_[span.first_tap];
    std::uint8_t* out = dst + y * dst_row;
    const std::uint8_t* a = &row_pass_[static_cast<std::size_t>(taps[0].index) * dst_row];
    if (span.taps == 1) {
      std::copy_n(a, dst_row, out);
    } else if (span.taps == 2) {
      const std::uint8_t* b = &row_pass_[static_cast<std::size_t>(taps[1].index) * dst_row];
      auto wa = static_cast<std::uint32_t>(taps[0].weight);
      auto wb = static_cast<std::uint32_t>(taps[1].weight);
      for (std::size_t i = 0; i < dst_row; ++i) {
        out[i] = static_cast<std::uint8_t>((a[i] * wa + b[i] * wb + kRound) >> kBits);
      }
    } else {
      for (std::size_t i = 0; i < dst_row; ++i) {
        std::uint32_t sum = kRound;
        for (int t = 0; t < span.taps; ++t) {
          sum += row_pass_[static_cast<std::size_t>(taps[t].index) * dst_row + i] *
                 static_cast<std::uint32_t>(taps[t].weight);
        }
        out[i] = static_cast<std::uint8_t>(sum >> kBits);
      }
    }
  }
}

void AreaScaler::Across(const std::uint8_t* in, std::uint8_t* out) const {
  constexpr std::uint32_t kRound = kOne / 2;
  if (!x_pairs_.empty()) return AcrossInPairs(in, out);
  for (int x = 0; x < dst_width_; ++x, out += 3) {
    const Span& span = x_spans_[x];
    std::uint32_t r = kRound, g = kRound, b = kRound;
    for (int t = 0; t < span.taps; ++t) {
      const Tap& tap = x_taps_[span.first_tap + t];
      const std::uint8_t* q = in + tap.index * 3;
      auto w = static_cast<std::uint32_t>(tap.weight);
      r += q[0] * w, g += q[1] * w, b += q[2] * w;
    }
    out[0] = static_cast<std::uint8_t>(r >> kBits);
    out[1] = static_cast<std::uint8_t>(g >> kBits);
    out[2] = static_cast<std::uint8_t>(b >> kBits);
  }
}

// One row across, when no output pixel takes more than two source pixels.
void AreaScaler::AcrossInPairs(const std::uint8_t* in, std::uint8_t* out) const {
  const Pair* pairs = x_pairs_.data();
  for (int x = 0; x < dst_width_; ++x) {
    const Pair p = pairs[x];
    const std::uint8_t* a = in + p.first;
    const std::uint8_t* b = in + p.second;
    std::uint32_t r = a[0] * p.first_weight + b[0] * p.second_weight + kOne / 2;
    std::uint32_t g = a[1] * p.first_weight + b[1] * p.second_weight + kOne / 2;
    std::uint32_t bl = a[2] * p.first_weight + b[2] * p.second_weight + kOne / 2;
    out[3 * x] = static_cast<std::uint8_t>(r >> kBits);
    out[3 * x + 1] = static_cast<std::uint8_t>(g >> kBits);
    out[3 * x + 2] = static_cast<std::uint8_t>(bl >> kBits);
  }
}

}  // namespace host
