// The animation that follows the held logo: a glint of light is born on the V, grows, runs
// along the tops of the letters with a sheen of light sweeping across them and its reflection
// running beneath in the water, sets small sparkles off on the letters' corners, and fades on the
// R, leaving the clean logo.
//
// Each frame is the logo with light added over it. Light is an intensity 0-1 per pixel, added to
// the picture by a "screen" blend on the palette index, which under the green ramp is as good as
// brightness: out = 255 - (255 - picture)(255 - 255 light) / 255.
#include <algorithm>
#include <cmath>

#include "art.h"

namespace assets {
namespace {

constexpr int kHorizonRow = 22;    // the logo's waterline
constexpr int kGlintRow = 5;       // through the dark tops of the letters
constexpr int kReflectedRow = 39;  // where the water mirrors it
constexpr double kStartX = 10, kEndX = 184;
constexpr int kBirthFrame = 1;            // the glint appears
constexpr int kFullFrame = 7;             // and has grown to full size
constexpr int kRunFrom = 4, kRunTo = 33;  // it runs between these frames
constexpr int kFadeFrom = 30, kGoneFrame = 38;

// A sparkle on a letter's corner, lit when the glint passes beneath it.
struct Sparkle {
  int x, y;
  int frame;  // its brightest frame
  double size;
};
constexpr Sparkle kSparkles[] = {
    {57, 1, 9, 0.7},    {68, 21, 12, 0.6}, {76, 2, 15, 0.7},  {121, 2, 20, 0.75},
    {137, 19, 23, 0.6}, {141, 1, 25, 0.7}, {186, 3, 30, 0.8}, {194, 19, 34, 0.7},
};

double Smooth(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// 0 before `from`, 1 from `to` on, smooth between.
double Ramp(int frame, int from, int to) {
  return Smooth(double(frame - from) / (to - from));
}

// A four-pointed star of `size` (0-1) centred on (cx, cy): thin rays along the row and the column,
// reaching `reach_x` and `reach_y` pixels at full size, short faint ones on the diagonals, and a
// soft core.
double StarLight(int x, int y, double cx, double cy, double size, double reach_x, double reach_y) {
  if (size <= 0) return 0;
  const double dx = x - cx, dy = y - cy;
  const auto ray = [](double along, double across, double reach) {
    if (reach <= 0) return 0.0;
    const double fade = std::max(0.0, 1 - std::abs(along) / reach);
    return std::pow(fade, 0.8) * std::exp(-across * across / 0.3);
  };
  const double row = ray(dx, dy, reach_x * size);
  const double column = ray(dy, dx, reach_y * size);
  const double u = (dx + dy) / std::sqrt(2.0), v = (dx - dy) / std::sqrt(2.0);
  const double diagonal =
      0.5 * std::max(ray(u, v, 0.3 * reach_y * size), ray(v, u, 0.3 * reach_y * size));
  const double core = std::exp(-(dx * dx + dy * dy) / (3.0 * size * size + 0.01));
  const double strength = std::min(1.0, 1.5 * size);
  return std::min(1.0, strength * (std::max({row, column, diagonal}) + core));
}

// Light too faint to be seen is dropped, so that it leaves no stray steps of one index behind.
constexpr double kFaintest = 0.03;

double Screen(double picture, double light) {
  if (light < kFaintest) return picture;
  return 255 - (255 - picture) * (1 - std::min(light, 1.0));
}

struct Glint {
  double x;
  double size;
};

Glint GlintAt(int frame) {
  const double grow = Ramp(frame, kBirthFrame - 1, kFullFrame);
  const double fade = 1 - Ramp(frame, kFadeFrom, kGoneFrame);
  const double x = kStartX + (kEndX - kStartX) * Ramp(frame, kRunFrom, kRunTo);
  return {std::round(x), grow * fade};
}

// The sheen: a slanted band of light across the letters' fill, crossing the horizon at the
// glint; mirrored, and dimmer, in the reflection.
double SheenLight(int x, int y, const Glint& glint) {
  constexpr double kSlant = 0.8;  // pixels sideways per row
  constexpr double kHalfWidth = 6;
  const bool reflection = y > kHorizonRow;
  const double centre = glint.x + kSlant * std::abs(kHorizonRow - y);
  const double offset = (x - centre) / kHalfWidth;
  return glint.size * (reflection ? 0.45 : 0.85) * std::exp(-offset * offset);
}

double SparkleLight(int x, int y, int frame) {
  double light = 0;
  for (const Sparkle& s : kSparkles) {
    const double t = std::abs(frame - s.frame) / 3.0;  // lit for about three frames either side
    if (t >= 1) continue;
    light = std::max(light, StarLight(x, y, s.x, s.y, s.size * (1 - t * t), 9, 6));
  }
  return light;
}

}  // namespace

Image DrawStarFrame(int frame) {
  const Image logo = DrawLogo();
  Image image(kFrameWidth, kFrameHeight);
  const Glint glint = GlintAt(frame);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const bool on_logo = x < logo.width && y < logo.height;
      const std::uint8_t picture = on_logo ? logo.at(x, y) : kBackground;
      const bool fill = picture != kBackground && picture == LogoFillIndex(y);
      double light = StarLight(x, y, glint.x, kGlintRow, glint.size, 24, 8);
      light = std::max(light, 0.5 * StarLight(x, y, glint.x, kReflectedRow, glint.size, 14, 5));
      light = std::max(light, SparkleLight(x, y, frame));
      if (fill) light = std::max(light, SheenLight(x, y, glint));
      image.at(x, y) = static_cast<std::uint8_t>(std::lround(Screen(picture, light)));
    }
  }
  return image;
}

}  // namespace assets
