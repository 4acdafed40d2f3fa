/*
 * Scales a palette image in two passes. MarkPixels classes each source pixel as unlit, lit, or lit
 * with no lit neighbour; Scale then gathers for each output pixel the mean of the lit pixels,
 * dimmed by their share, and the brightest lone pixel, and keeps the brighter of the two. The
 * spans are fixed at construction, while the marks are rebuilt by Scale in a shared member
 * although it is const, so two threads must not scale with one object at once.
 */
#include "host/live/terminal/cell_scaler.h"

#include <algorithm>

namespace host {

namespace {

// kAlone is a kind of lit: the tests for light compare with kUnlit, not with kLit.
constexpr std::uint8_t kUnlit = 0, kLit = 1, kAlone = 2;

// Brightness as the eye weighs it (0.30 R + 0.59 G + 0.11 B, in 1/256).
int Brightness(std::uint32_t rgb) {
  return 77 * static_cast<int>(rgb >> 16 & 0xFF) + 150 * static_cast<int>(rgb >> 8 & 0xFF) +
         29 * static_cast<int>(rgb & 0xFF);
}

std::uint32_t Channel(std::uint32_t rgb, int shift) {
  return rgb >> shift & 0xFF;
}

}  // namespace

CellScaler::CellScaler(int src_width, int src_height, int dst_width, int dst_height)
    : src_width_(std::max(0, src_width)),
      src_height_(std::max(0, src_height)),
      dst_width_(std::max(0, dst_width)),
      dst_height_(std::max(0, dst_height)) {
  // Also keeps Scale from reading an image that has no pixels.
  if (src_width_ == 0 || src_height_ == 0) dst_width_ = dst_height_ = 0;
  x_spans_ = Spans(src_width_, dst_width_);
  y_spans_ = Spans(src_height_, dst_height_);
}

// Output pixel d covers source [d * src / dst, (d + 1) * src / dst), rounded down at both ends
// and at least the one pixel it starts on.
std::vector<CellScaler::Span> CellScaler::Spans(int src, int dst) {
  std::vector<Span> spans;
  spans.reserve(static_cast<std::size_t>(dst));
  for (int d = 0; d < dst; ++d) {
    auto first = static_cast<int>(static_cast<std::int64_t>(d) * src / dst);
    auto end = static_cast<int>(static_cast<std::int64_t>(d + 1) * src / dst);
    spans.push_back({first, std::max(first + 1, end)});
  }
  return spans;
}

void CellScaler::MarkPixels(const std::uint8_t* indices,
                            const std::array<std::uint32_t, 256>& colours) const {
  const auto width = static_cast<std::size_t>(src_width_);
  marks_.assign(width * static_cast<std::size_t>(src_height_), kUnlit);
  for (std::size_t i = 0; i < marks_.size(); ++i) {
    if ((colours[indices[i]] & 0xFFFFFF) != 0) marks_[i] = kLit;
  }
  for (int y = 0; y < src_height_; ++y) {
    for (int x = 0; x < src_width_; ++x) {
      std::size_t at = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
      if (marks_[at] == kUnlit) continue;
      int neighbours = 0;
      // The window is cut off at the image's edges and counts the pixel itself. It ignores the
      // spans, so a neighbour that falls in another output pixel's area still counts.
      for (int ny = std::max(0, y - 1); ny <= std::min(src_height_ - 1, y + 1); ++ny) {
        for (int nx = std::max(0, x - 1); nx <= std::min(src_width_ - 1, x + 1); ++nx) {
          neighbours +=
              marks_[static_cast<std::size_t>(ny) * width + static_cast<std::size_t>(nx)] != kUnlit;
        }
      }
      // Changing the mark in place leaves later counts right, since they ask only whether a mark
      // is not kUnlit.
      if (neighbours == 1) marks_[at] = kAlone;  // itself only
    }
  }
}

void CellScaler::Scale(const std::uint8_t* indices, const std::array<std::uint32_t, 256>& colours,
                       std::vector<std::uint32_t>& out) const {
  out.assign(static_cast<std::size_t>(dst_width_) * dst_height_, 0);
  if (out.empty()) return;
  MarkPixels(indices, colours);
  const auto width = static_cast<std::size_t>(src_width_);
  for (int y = 0; y < dst_height_; ++y) {
    const Span rows = y_spans_[static_cast<std::size_t>(y)];
    for (int x = 0; x < dst_width_; ++x) {
      const Span columns = x_spans_[static_cast<std::size_t>(x)];
      std::uint32_t alone = 0;
      // Below every real brightness, so the first lone pixel is always taken.
      int alone_brightness = -1;
      std::uint64_t lit = 0, red = 0, green = 0, blue = 0;
      for (int sy = rows.first; sy < rows.end; ++sy) {
        for (int sx = columns.first; sx < columns.end; ++sx) {
          std::size_t at = static_cast<std::size_t>(sy) * width + static_cast<std::size_t>(sx);
          if (marks_[at] == kUnlit) continue;
          std::uint32_t rgb = colours[indices[at]] & 0xFFFFFF;
          if (marks_[at] == kAlone && Brightness(rgb) > alone_brightness) {
            alone = rgb;
            alone_brightness = Brightness(rgb);
          }
          ++lit;
          red += Channel(rgb, 16);
          green += Channel(rgb, 8);
          blue += Channel(rgb, 0);
        }
      }
      std::uint32_t mean = 0;
      if (lit > 0) {
        // The lit pixels' mean, times twice their share of the area (at most 1).
        auto area = static_cast<std::uint64_t>(rows.end - rows.first) *
                    static_cast<std::uint64_t>(columns.end - columns.first);
        // With 5 of 20 pixels lit at red 200, the sum 1000 * 10 / 100 gives 100, half as bright;
        // from 10 lit pixels on, it is the plain mean. As `num` is at most `area`, no channel
        // exceeds 255 and spills into the next. An area of one lit pixel gives that pixel's own
        // colour.
        std::uint64_t num = std::min<std::uint64_t>(2 * lit, area), den = lit * area;
        mean = static_cast<std::uint32_t>(red * num / den << 16 | green * num / den << 8 |
                                          blue * num / den);
      }
      // With no lone pixel the -1 loses even to black, and the mean stands. A lone pixel also
      // gives way to a mean that is as bright or brighter.
      out[static_cast<std::size_t>(y) * dst_width_ + x] =
          alone_brightness > Brightness(mean) ? alone : mean;
    }
  }
}

}  // namespace host
