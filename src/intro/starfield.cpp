// StarfieldScene: 20 stars recede from the viewer on the green ramp, one frame per retrace, then
// the whole palette fades to black over 64 more frames while they keep moving.
#include <algorithm>
#include <cmath>

#include "intro/intro.h"
#include "intro/scenes.h"
#include "platform/pc.h"

namespace intro {

Star Stars[StarCount] = {};

namespace {

constexpr int kFlightFrames = 127;
constexpr int kFadeFrames = 64;
constexpr double kScaleX = 160;
constexpr double kScaleY = 100;
constexpr int kCentreX = 159;  // the upper left of the four middle pixels
constexpr int kCentreY = 99;
constexpr std::uint16_t kResetDepth = 20;  // a star this deep starts again at depth 1

double RandomCoordinate() {
  return 10 * platform::RandomReal() - 5;
}

// Round's result as the signed 16-bit value it is stored in; the stars' ranges keep it within
// +-800 of the centre, and the colour within -13..255.
std::int16_t RoundToInt16(double v) {
  return static_cast<std::int16_t>(static_cast<std::int32_t>(RoundHalfEven(v)));
}

}  // namespace

// The scenes' program-wide tables back to zero, as at program start (called by ResetIntroState).
void ResetScenesState() {
  std::fill(std::begin(Stars), std::end(Stars), Star{});
}

double RoundHalfEven(double v) {
  const double below = std::floor(v);
  const double fraction = v - below;  // exact for |v| < 2^52
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  return std::fmod(below, 2) == 0 ? below : below + 1;
}

StarPlot ProjectStar(double x, double y, std::uint16_t depth) {
  StarPlot plot;
  plot.x = static_cast<std::int16_t>(RoundToInt16((x * kScaleX) / depth) + kCentreX);
  plot.y = static_cast<std::int16_t>(RoundToInt16((y * kScaleY) / depth) + kCentreY);
  const std::int32_t term = 255 * std::int32_t{depth} - 1;  // an integer; the rest is real
  plot.colour = static_cast<std::uint8_t>(RoundToInt16(255 - term / 20.0));
  return plot;
}

void BuildGreenRamp() {
  for (int i = 0; i < vga13::kPaletteEntries; ++i) {
    CurrentPalette[3 * i] = static_cast<std::uint8_t>(i / 5);
    CurrentPalette[3 * i + 1] = static_cast<std::uint8_t>(i / 4);
    CurrentPalette[3 * i + 2] = static_cast<std::uint8_t>(i / 5);
  }
  vga13::WritePalette(CurrentPalette, 0, 255);
}

void StepStarfield() {
  for (Star& star : Stars) {
    const StarPlot plot = ProjectStar(star.X, star.Y, star.Depth);
    vga13::PutPixel(star.PrevX, star.PrevY, 0);
    vga13::PutPixel(plot.x, plot.y, plot.colour);
    ++star.Depth;
    if (star.Depth >= kResetDepth) {
      star.X = RandomCoordinate();
      star.Y = RandomCoordinate();
      star.Depth = 1;
    }
    star.PrevX = plot.x;  // where it was drawn, before any reset
    star.PrevY = plot.y;
  }
}

void StarfieldScene() {
  vga13::PaletteBuffer target;
  target.fill(0);
  BuildGreenRamp();
  platform::Randomize();  // every run shows different stars

  for (Star& star : Stars) {
    star.X = RandomCoordinate();
    star.Y = RandomCoordinate();
    // Depths 1 to 21, the ends half as often as the values between.
    star.Depth = static_cast<std::uint16_t>(RoundHalfEven(20 * platform::RandomReal()) + 1);
  }

  for (int frame = 0; frame < kFlightFrames; ++frame) {
    StepStarfield();
    vga13::WaitRetrace();
  }
  // The retrace wait inside WritePalette paces the fade: one step per displayed frame.
  for (int frame = 0; frame < kFadeFrames; ++frame) {
    StepStarfield();
    vga13::FadeStep(CurrentPalette, target, 0, 255);
    vga13::WritePalette(CurrentPalette, 0, 255);
  }
}

}  // namespace intro
