// The logo: "VOR" in bold extended letters at a thin horizon line, with their reflection in
// rippling water below.
//
// The letters are silhouettes cut from depth fields (shapes.h). The reflection samples them
// mirrored about the waterline, squeezed to fit, narrowed towards the bottom and shifted sideways
// by a ripple that grows with the distance from the waterline. The colour bands are then read off
// each pixel's distance to the nearest background pixel: outline, highlight, shadow, one pixel
// each, then the fill. Where the O meets its reflection, the waterline closes both fills with
// shadow, highlight, shadow: a bright line between two dark ones, which carries on as the horizon.
#include <cmath>
#include <numbers>

#include "art.h"
#include "shapes.h"

namespace assets {
namespace {

// Rows. The letters' top edge lies above row 0, so that row 0 is outline. The O stands in the
// water: its bottom edge lies below the waterline row, which it shares with its reflection. The
// V's point and the R's feet stop short of the horizon line, with a row of background between,
// so that these letters stay apart from their reflection and keep their own shape.
constexpr double kTop = -0.5;
constexpr int kWaterline = 22;
constexpr int kHorizonTop = kWaterline - 1, kHorizonBottom = kWaterline + 1;
constexpr double kBase = kWaterline + 0.5;   // the O's
constexpr double kFoot = kHorizonTop - 1.5;  // the V's and the R's: row 19 is outline
constexpr double kBottom = 43.5;             // the reflection's bottom edge: row 43 is outline
// The reflection maps rows [kWaterline, kBottom] onto the letters' [kWaterline, kTop].
constexpr double kSquash = (kWaterline - kTop) / (kBottom - kWaterline);
constexpr double kRippleAmplitude = 1.5;  // pixels, at the bottom of the reflection
constexpr double kRipplePeriod = 10.0;    // rows
// The reflection is narrower than the letters, the more so the deeper it goes, as if seen in
// perspective: at the waterline 0.9 of their width, at the bottom 0.60.
constexpr double kNarrow = 0.9;
constexpr double kTaper = 0.3;

constexpr std::array<std::uint8_t, 17> kLetterFill = {14,  28,  42,  56,  71,  85,  99,  113, 127,
                                                      142, 156, 170, 184, 199, 213, 227, 241};
constexpr int kLetterFillRow = 4;
constexpr std::array<std::uint8_t, 16> kReflectionFill = {160, 151, 141, 132, 122, 113, 103, 94,
                                                          84,  74,  63,  53,  42,  31,  21,  10};
constexpr int kReflectionFillRow = 24;

// Columns: the V's left edge lies left of column 0 and the R's right edge right of column 194.
constexpr double kWidth = 58;  // of a letter
constexpr double kGap = (kLogoWidth - 1 - 3 * kWidth) / 2;
constexpr double kVLeft = -0.5;
constexpr double kOLeft = kVLeft + kWidth + kGap;
constexpr double kRLeft = kOLeft + kWidth + kGap;
// A vertical stroke: three pixels of bands on either side of eight of fill.
constexpr double kStroke = 14;

// Each letter takes a point relative to its own left edge.

double LetterV(Point q) {
  const double centre = kWidth / 2;
  const double foot = 4;  // half the width of the flat point
  const double arm = 17;  // the width of an arm along a row
  // The top corners reach out a little, so that column 0 is on the picture from row 0.
  const Point left_top{-1.5, kTop}, left_foot{centre - foot, kFoot};
  const double outer = PolygonDepth(
      q, {left_top, {kWidth - left_top.x, kTop}, {kWidth - left_foot.x, kFoot}, left_foot});
  // The notch between the arms, its sides parallel to the outer sides.
  const Point slope = left_foot - left_top;
  const Point apex{centre, kTop + (centre - left_top.x - arm) * slope.y / slope.x};
  const Point above{left_top.x + arm - 4 * slope.x / slope.y, kTop - 4};
  const double notch = PolygonDepth(q, {above, {kWidth - above.x, above.y}, apex});
  return Subtract(outer, notch);
}

// Round at the top and squarer at the bottom, where it stands on the horizon.
double LetterO(Point q) {
  const double outer =
      Union({BoxDepth(q, 0, kTop, kWidth, kBase - 8, 9), BoxDepth(q, 0, 6, kWidth, kBase, 5)});
  const double counter = BoxDepth(q, kStroke, 9.5, kWidth - kStroke, 13.5, 2);
  return Subtract(outer, counter);
}

double LetterR(Point q) {
  const double bowl_right = kWidth - 10;
  const double bowl_bottom = 15.5;
  const double bowl = Union({BoxDepth(q, 0, kTop, bowl_right, bowl_bottom, 8),
                             BoxDepth(q, 0, kTop, kStroke, kFoot)});  // the stem
  const double counter = BoxDepth(q, kStroke, 7.5, bowl_right - kStroke, 8.5, 0.5);
  // The leg runs from under the bowl, near the stem, down past the bowl to the right edge, leaving
  // a wedge of background between itself and the stem.
  const double leg_width = 20;  // along a row
  const Point leg_top{18, 10};
  const Point leg_foot{kWidth + 1 - leg_width, kFoot};
  const Point across{leg_width, 0};
  const double leg = PolygonDepth(q, {leg_top, leg_top + across, leg_foot + across, leg_foot});
  return Subtract(Union({bowl, leg}), counter);
}

// Depth in the letters; `narrow` squeezes each about its centre line.
double Letters(Point p, double narrow = 1) {
  const auto local = [&](double left) {
    const double centre = left + kWidth / 2;
    return Point{centre + (p.x - centre) / narrow, p.y};
  };
  if (p.x < kOLeft - kGap / 2) return LetterV(local(kVLeft) - Point{kVLeft, 0});
  if (p.x < kRLeft - kGap / 2) return LetterO(local(kOLeft) - Point{kOLeft, 0});
  return LetterR(local(kRLeft) - Point{kRLeft, 0});
}

bool Solid(int x, int y) {
  if (y >= kHorizonTop && y <= kHorizonBottom) return true;  // the horizon line
  if (y <= kWaterline) return Letters({double(x), double(y)}) > 0;
  const double depth = (y - kWaterline) / (kBottom - kWaterline);  // 0 to 1
  const double ripple =
      kRippleAmplitude * depth * std::sin(2 * std::numbers::pi * (y - kWaterline) / kRipplePeriod);
  return Letters({x + ripple, kWaterline - (y - kWaterline) * kSquash}, kNarrow - kTaper * depth) >
         0;
}

using Silhouette = std::array<std::array<bool, kLogoWidth>, kLogoHeight>;

// The picture's silhouette; its last column and row stay background.
Silhouette Shape() {
  Silhouette solid{};
  for (int y = 0; y < kLogoHeight - 1; ++y) {
    for (int x = 0; x < kLogoWidth - 1; ++x) solid[y][x] = Solid(x, y);
  }
  return solid;
}

enum class Band : std::uint8_t { kOutline, kHighlight, kShadow, kFill };

// The band of a pixel at `distance` from a background pixel. Against the background above and
// below the picture the shadow is two pixels wide, so that the fill starts on the fifth row from
// the picture's top and ends on the fifth row from its bottom; elsewhere every band is one pixel.
Band BandAt(double distance, bool above_or_below) {
  if (distance < 1.5) return Band::kOutline;
  if (distance < 2.5) return Band::kHighlight;
  if (distance < (above_or_below ? 4.5 : 3.5)) return Band::kShadow;
  return Band::kFill;
}

// The band of a solid pixel: the outermost band that some nearby background pixel asks for.
Band BandOf(const Silhouette& solid, int x, int y) {
  constexpr int kReach = 5;
  Band band = Band::kFill;
  for (int dy = -kReach; dy <= kReach; ++dy) {
    for (int dx = -kReach; dx <= kReach; ++dx) {
      const int u = x + dx, v = y + dy;
      const bool above_or_below = v < 0 || v >= kLogoHeight - 1;
      if (v >= 0 && v < kLogoHeight && u >= 0 && u < kLogoWidth && solid[v][u]) continue;
      band = std::min(band, BandAt(std::sqrt(double(dx * dx + dy * dy)), above_or_below));
    }
  }
  return band;
}

}  // namespace

int LogoFillIndex(int row) {
  if (row >= kLetterFillRow && row < kLetterFillRow + static_cast<int>(kLetterFill.size())) {
    return kLetterFill[row - kLetterFillRow];
  }
  if (row >= kReflectionFillRow &&
      row < kReflectionFillRow + static_cast<int>(kReflectionFill.size())) {
    return kReflectionFill[row - kReflectionFillRow];
  }
  return -1;
}

Image DrawLogo() {
  const Silhouette solid = Shape();
  Image logo(kLogoWidth, kLogoHeight);
  for (int y = 0; y < kLogoHeight; ++y) {
    for (int x = 0; x < kLogoWidth; ++x) {
      if (!solid[y][x]) continue;
      Band band = BandOf(solid, x, y);
      // Between a letter's fill and its reflection's: shadow, highlight, shadow.
      if (band == Band::kFill && LogoFillIndex(y) < 0) {
        band = y == kWaterline ? Band::kHighlight : Band::kShadow;
      }
      switch (band) {
        case Band::kOutline:
          logo.at(x, y) = kOutline;
          break;
        case Band::kHighlight:
          logo.at(x, y) = kHighlight;
          break;
        case Band::kShadow:
          logo.at(x, y) = kShadow;
          break;
        case Band::kFill:
          logo.at(x, y) = static_cast<std::uint8_t>(LogoFillIndex(y));
          break;
      }
    }
  }
  return logo;
}

}  // namespace assets
