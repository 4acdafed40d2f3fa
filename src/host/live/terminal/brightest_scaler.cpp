/*
 * Gives each output pixel the brightest source pixel under it. The constructor works out once
 * which source columns and rows each output column and row covers, and Scale only reads those
 * tables, so one scaler serves any number of images of its size. Colours are never mixed.
 */
#include "host/live/terminal/brightest_scaler.h"

#include <algorithm>

namespace host {

namespace {

// Brightness as the eye weighs it (0.30 R + 0.59 G + 0.11 B, in 1/256).
int Brightness(std::uint32_t rgb) {
  // The weights add up to 256, so white gives 65280; the sum is only compared, and needs no
  // division.
  return 77 * static_cast<int>(rgb >> 16 & 0xFF) + 150 * static_cast<int>(rgb >> 8 & 0xFF) +
         29 * static_cast<int>(rgb & 0xFF);
}

}  // namespace

BrightestScaler::BrightestScaler(int src_width, int src_height, int dst_width, int dst_height)
    : src_width_(std::max(0, src_width)),
      src_height_(std::max(0, src_height)),
      dst_width_(std::max(0, dst_width)),
      dst_height_(std::max(0, dst_height)) {
  // Without a source pixel there is nothing to pick, so the output is empty too.
  if (src_width_ == 0 || src_height_ == 0) dst_width_ = dst_height_ = 0;
  x_spans_ = Spans(src_width_, dst_width_);
  y_spans_ = Spans(src_height_, dst_height_);
}

// Output pixel d covers source [d * src / dst, (d + 1) * src / dst), rounded down at both ends
// and at least the one pixel it starts on.
std::vector<BrightestScaler::Span> BrightestScaler::Spans(int src, int dst) {
  std::vector<Span> spans;
  spans.reserve(static_cast<std::size_t>(dst));
  for (int d = 0; d < dst; ++d) {
    // From 320 to 80, pixel 1 covers [4, 8). From 2 to 4, pixel 1 starts and pixel 0 ends at 0,
    // and the minimum of one makes both [0, 1).
    auto first = static_cast<int>(static_cast<std::int64_t>(d) * src / dst);
    auto end = static_cast<int>(static_cast<std::int64_t>(d + 1) * src / dst);
    spans.push_back({first, std::max(first + 1, end)});
  }
  return spans;
}

void BrightestScaler::Scale(const std::uint8_t* indices,
                            const std::array<std::uint32_t, 256>& colours,
                            std::vector<std::uint32_t>& out) const {
  std::array<int, 256> brightness;
  for (int i = 0; i < 256; ++i) brightness[i] = Brightness(colours[i]);
  out.assign(static_cast<std::size_t>(dst_width_) * dst_height_, 0);
  for (int y = 0; y < dst_height_; ++y) {
    const Span rows = y_spans_[y];
    for (int x = 0; x < dst_width_; ++x) {
      const Span columns = x_spans_[x];
      // Starting here is valid because spans are never empty; among equals the first one found
      // stays.
      std::uint8_t best =
          indices[static_cast<std::size_t>(rows.first) * src_width_ + columns.first];
      for (int sy = rows.first; sy < rows.end; ++sy) {
        const std::uint8_t* row = indices + static_cast<std::size_t>(sy) * src_width_;
        for (int sx = columns.first; sx < columns.end; ++sx) {
          if (brightness[row[sx]] > brightness[best]) best = row[sx];
        }
      }
      out[static_cast<std::size_t>(y) * dst_width_ + x] = colours[best];
    }
  }
}

}  // namespace host
