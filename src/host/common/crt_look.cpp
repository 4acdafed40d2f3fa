/*
 * Turns palette indices into an RGB picture with a CRT's blur, scan lines and mask, in two passes
 * over weights that the constructor tabulates. HorizontalPass leaves each source row's linear
 * light at output width in rows_light_ and marks in changed_ the rows it redid. RenderRow then
 * mixes the beam lines that fall on one output row, applies the mask and encodes. Render runs the
 * first pass before the second and keeps the last source, DAC and picture between calls, which
 * lets it reuse output rows whose source did not change.
 */
#include "host/common/crt_look.h"

#include <algorithm>
#include <cmath>

#include "host/common/render.h"

namespace host {

namespace {

// Steps of the square root of light in the encoding table: the code is nearly linear in it, so
// nearest steps are within a twentieth of a code.
constexpr int kEncodeSteps = 4096;

// The normal distribution's cumulative function and its integral t Phi(t) + phi(t), in double
// (the shader's float approximation of erf is within 1.5e-7 of this).
double Phi(double t) {
  return 0.5 * std::erfc(-t / std::sqrt(2.0));
}
double PhiIntegral(double t) {
  return t * Phi(t) + std::exp(-0.5 * t * t) / std::sqrt(2.0 * M_PI);
}

double SmoothStep(double from, double to, double x) {
  double t = std::clamp((x - from) / (to - from), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

}  // namespace

bool ParseLook(std::string_view name, Look* look) {
  if (name == "sharp") {
    *look = Look::kSharp;
  } else if (name == "crt") {
    *look = Look::kCrt;
  } else {
    return false;
  }
  return true;
}

const char* LookName(Look look) {
  return look == Look::kCrt ? "crt" : "sharp";
}

int BeamLinesPerRow(int mode) {
  return mode == platform::kModeGraphics ? 2 : 1;
}

double ScanStrength(double rows_per_line) {
  return SmoothStep(kScanFadeFrom, kScanFadeTo, rows_per_line);
}

CrtLook::CrtLook(int src_width, int src_height, int lines_per_row, int dst_width, int dst_height)
    : src_width_(std::max(1, src_width)),
      src_height_(std::max(1, src_height)),
      lines_per_row_(std::max(1, lines_per_row)),
      dst_width_(std::max(1, dst_width)),
      dst_height_(std::max(1, dst_height)) {
  // Across: each output column's footprint [x0, x1) in source pixels, against every source
  // pixel's box spread by the spot.
  const double spot = kSpotSigma * src_width_ / 320.0;
  for (int ox = 0; ox < dst_width_; ++ox) {
    double x0 = static_cast<double>(ox) * src_width_ / dst_width_;
    double x1 = static_cast<double>(ox + 1) * src_width_ / dst_width_;
    // Beyond four sigmas a pixel's share is negligible. Taps outside the picture are dropped
    // without rescaling the rest, so the border darkens as if black lay around it.
    int first = std::max(0, static_cast<int>(std::floor(x0 - 4.0 * spot)));
    int last = std::min(src_width_ - 1, static_cast<int>(std::floor(x1 + 4.0 * spot)));
    columns_.push_back({first, last - first + 1, static_cast<int>(column_weights_.size())});
    for (int j = first; j <= last; ++j) {
      // A box blurred by the spot is one Phi edge at j less another at j + 1. Averaging it over
      // [x0, x1) takes PhiIntegral at both ends for both edges, hence four terms; the factor of
      // spot undoes the change of variable.
      double w = PhiIntegral((x1 - j) / spot) - PhiIntegral((x0 - j) / spot) -
                 PhiIntegral((x1 - j - 1) / spot) + PhiIntegral((x0 - j - 1) / spot);
      column_weights_.push_back(static_cast<float>(w * spot / (x1 - x0)));
    }
  }
  // Down: each output row's footprint [y0, y1) in line pitches, against every beam line's
  // gaussian (its width by the line's light) and against the line's even band.
  const int lines = src_height_ * lines_per_row_;
  // For example, 400 lines on 1200 rows are 3 rows a line: a third of the way from 2.5 to 4, which
  // SmoothStep turns into about 0.26 of the line structure.
  const double scan = ScanStrength(static_cast<double>(dst_height_) / lines);
  for (int oy = 0; oy < dst_height_; ++oy) {
    double y0 = static_cast<double>(oy) * lines / dst_height_;
    double y1 = static_cast<double>(oy + 1) * lines / dst_height_;
    // Line k has its centre at k + 0.5, hence the half. The bright sigma is the widest, so this
    // range serves every light level.
    int first = std::max(0, static_cast<int>(std::floor(y0 - 4.0 * kBeamSigmaBright - 0.5)));
    int last = std::min(lines - 1, static_cast<int>(std::floor(y1 + 4.0 * kBeamSigmaBright - 0.5)));
    std::size_t at = row_weights_.size();
    for (int k = first; k <= last; ++k) {
      double even =
          std::max(0.0, std::min(y1, k + 1.0) - std::max(y0, static_cast<double>(k))) / (y1 - y0);
      // The beam's width depends on light known only at Render, so each line gets a weight for
      // every tabulated level. At scan 0 the weight is the plain overlap, at 1 the gaussian alone.
      for (int step = 0; step <= kSigmaSteps; ++step) {
        double c = static_cast<double>(step) / kSigmaSteps;
        double sigma = kBeamSigmaDark + (kBeamSigmaBright - kBeamSigmaDark) * c;
        double beam = (Phi((y1 - k - 0.5) / sigma) - Phi((y0 - k - 0.5) / sigma)) / (y1 - y0);
        row_weights_.push_back(static_cast<float>(even + (beam - even) * scan));
      }
    }
    // Lines that give this row nothing (where the line structure is faded out, all but those
    // the row's footprint covers) are left out of it.
    auto gives_nothing = [&](int k) {
      auto line =
          row_weights_.begin() + static_cast<std::ptrdiff_t>(at) + (k - first) * (kSigmaSteps + 1);
      return std::all_of(line, line + kSigmaSteps + 1, [](float w) { return w < 1e-6f; });
    };
    // Both loops stop when one line is left, so a row has at least one line.
    int keep_first = first, keep_last = last;
    while (keep_first < keep_last && gives_nothing(keep_first)) ++keep_first;
    while (keep_last > keep_first && gives_nothing(keep_last)) --keep_last;
    // The tail is erased first, since erasing the head would shift the positions the tail is
    // counted from. The kept weights then begin at `at`, as the RowLines entry says.
    row_weights_.erase(row_weights_.begin() + static_cast<std::ptrdiff_t>(at) +
                           (keep_last - first + 1) * (kSigmaSteps + 1),
                       row_weights_.end());
    row_weights_.erase(row_weights_.begin() + static_cast<std::ptrdiff_t>(at),
                       row_weights_.begin() + static_cast<std::ptrdiff_t>(at) +
                           (keep_first - first) * (kSigmaSteps + 1));
    rows_.push_back({keep_first, keep_last - keep_first + 1, static_cast<int>(at)});
  }
  for (int ox = 0; ox < dst_width_; ++ox) {
    for (int c = 0; c < 3; ++c) {
      // At a strength of 0.12 one channel gets 1.12 and the other two 0.94 each: a sum of 3, so
      // the mean stays 1.
      double m = c == ox % 3 ? 1.0 + kMaskStrength : 1.0 - 0.5 * kMaskStrength;
      mask_.push_back(static_cast<float>(m));
    }
  }
  // The end is included, so full light has an entry of its own at index kEncodeSteps.
  for (int i = 0; i <= kEncodeSteps; ++i) {
    double root = static_cast<double>(i) / kEncodeSteps;
    encode_.push_back(static_cast<float>(std::pow(root * root, 1.0 / kCrtGamma) * 255.0));
  }
  palette_.resize(platform::kDacEntries * 3);
  rows_light_.resize(static_cast<std::size_t>(src_height_) * dst_width_ * 3);
  changed_.resize(src_height_);
}

void CrtLook::HorizontalPass(std::span<const std::uint8_t> indices, const std::uint8_t* dac) const {
  const std::size_t row_bytes = static_cast<std::size_t>(src_width_);
  const bool same_dac =
      !last_dac_.empty() && std::equal(dac, dac + platform::kDacBytes, last_dac_.begin());
  if (!same_dac) {
    for (int i = 0; i < platform::kDacBytes; ++i) {
      palette_[i] = static_cast<float>(std::pow(Dac6To8(dac[i]) / 255.0, kCrtGamma));
    }
    last_dac_.assign(dac, dac + platform::kDacBytes);
  }
  // Another DAC makes every row's stored light stale, even where the indices are the same.
  const bool whole = !same_dac || last_indices_.empty();
  for (int y = 0; y < src_height_; ++y) {
    const std::uint8_t* row = indices.data() + y * row_bytes;
    std::uint8_t* last = whole ? nullptr : last_indices_.data() + y * row_bytes;
    // `whole` is tested first, so the null `last` is not read.
    changed_[y] = whole || !std::equal(row, row + row_bytes, last);
    if (!changed_[y]) continue;
    float* out = &rows_light_[static_cast<std::size_t>(y) * dst_width_ * 3];
    for (const ColumnTaps& column : columns_) {
      float r = 0, g = 0, b = 0;
      const float* w = &column_weights_[column.at];
      for (int t = 0; t < column.count; ++t) {
        const float* light = &palette_[3 * row[column.first + t]];
        r += w[t] * light[0];
        g += w[t] * light[1];
        b += w[t] * light[2];
      }
      *out++ = r;
      *out++ = g;
      *out++ = b;
    }
  }
  // Stored only after the loop, which compares against the previous picture.
  last_indices_.assign(indices.begin(), indices.begin() + src_height_ * row_bytes);
}

void CrtLook::RenderRow(const RowLines& row, std::uint8_t* rgb) const {
  const std::size_t row_stride = static_cast<std::size_t>(dst_width_) * 3;
  for (int ox = 0; ox < dst_width_; ++ox) {
    const float* mask = &mask_[3 * ox];
    for (int ch = 0; ch < 3; ++ch) {
      float light = 0;
      for (int n = 0; n < row.count; ++n) {
        int line = row.first + n;
        float c = rows_light_[(line / lines_per_row_) * row_stride + 3 * ox + ch];
        float at = std::clamp(c, 0.0f, 1.0f) * kSigmaSteps;
        // The cap keeps w[1] inside this line's weights. Full light gives at = 32 and step = 31,
        // so the fraction is 1 and the result is exactly the last weight.
        int step = std::min(static_cast<int>(at), kSigmaSteps - 1);
        const float* w = &row_weights_[row.at + n * (kSigmaSteps + 1) + step];
        light += c * (w[0] + (w[1] - w[0]) * (at - static_cast<float>(step)));
      }
      // The mask and overlapping lines can push light past 1, where encode_ has no entry.
      float shown = std::clamp(light * mask[ch], 0.0f, 1.0f);
      int step = static_cast<int>(std::sqrt(shown) * kEncodeSteps + 0.5f);
      *rgb++ = static_cast<std::uint8_t>(encode_[step] + 0.5f);
    }
  }
}

void CrtLook::Render(std::span<const std::uint8_t> indices, const std::uint8_t* dac,
                     std::uint8_t* rgb) const {
  // Too short a source leaves `rgb` and the kept state untouched.
  if (indices.size() < static_cast<std::size_t>(src_width_) * src_height_) return;
  HorizontalPass(indices, dac);
  const std::size_t row_stride = static_cast<std::size_t>(dst_width_) * 3;
  last_rgb_.resize(row_stride * dst_height_);
  for (int oy = 0; oy < dst_height_; ++oy) {
    const RowLines& row = rows_[oy];
    bool changed = false;
    // One changed source row among those the output row draws on is enough to redo it. The first
    // Render marks all rows, so last_rgb_ is filled before any of it is reused.
    for (int n = 0; n < row.count && !changed; ++n) {
      changed = changed_[(row.first + n) / lines_per_row_] != 0;
    }
    std::uint8_t* kept = &last_rgb_[oy * row_stride];
    if (changed) RenderRow(row, kept);
    // Unchanged rows are copied too, so `rgb` need not hold the previous picture.
    std::copy(kept, kept + row_stride, rgb + oy * row_stride);
  }
}

}  // namespace host
