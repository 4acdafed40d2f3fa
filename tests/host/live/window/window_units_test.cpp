// The window's pure pieces: its first size, the sharp scaler that draws without a graphics
// processor, and whether to try OpenGL at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/common/geometry.h"
#include "host/live/window/gpu_guess.h"
#include "host/live/window/sharp_scaler.h"
#include "host/live/window/window.h"

namespace host {
namespace {

// The expected sizes keep a 4:3 shape, 320x240 times the scale wherever scale 1 fits. On 800x600,
// scale 3 would need 960x720, so the answer drops to 640x480. With kDisplayWindowScale on
// 1920x1080, 90 % of the height is 972, which holds four times 240 but not five, giving 1280x960.
TEST(WindowGeometry, TheWindowStartsAtItsScaleOrTheLargestThatFitsTheScreen) {
  struct Case {
    int scale;
    PixelSize usable, expected;
  };
  const Case cases[] = {
      {3, {0, 0}, {960, 720}},        // screen unknown
      {3, {1920, 1080}, {960, 720}},  // fits
      {3, {1024, 768}, {960, 720}},   // fits with its title bar
      {3, {800, 600}, {640, 480}},    // one step down
      {16, {3840, 2160}, {2560, 1920}},
      {1, {1280, 1024}, {320, 240}},
      {1, {300, 200}, {224, 168}},  // smaller than scale 1: the largest 4:3 that fits
      // No scale asked for: the largest whole one in 90 % of the screen.
      {kDisplayWindowScale, {3840, 2160}, {2560, 1920}},
      {kDisplayWindowScale, {1280, 1024}, {960, 720}},
      {kDisplayWindowScale, {1920, 1080}, {1280, 960}},
      {kDisplayWindowScale, {1366, 768}, {640, 480}},
      {kDisplayWindowScale, {0, 0}, {960, 720}},
      {kDisplayWindowScale, {300, 200}, {224, 168}},
  };
  for (const Case& c : cases) {
    PixelSize size = StartingWindowSize(c.scale, c.usable);
    EXPECT_EQ(size.width, c.expected.width) << c.scale << " on " << c.usable.width;
    EXPECT_EQ(size.height, c.expected.height) << c.scale << " on " << c.usable.width;
  }
}

// --- The sharp scaler -------------------------------------------------------------------------

// What the graphics processor computes: the image blown up by whole factors, nearest neighbour,
// then sampled bilinearly at each target pixel's centre (edges clamped).
std::vector<std::uint32_t> ReferenceSharpScale(const std::vector<std::uint32_t>& src, int sw,
                                               int sh, int dw, int dh) {
  // The divisions below rely on PrescaleSize returning whole multiples of the source size. For 200
  // rows shown on 720 it gives 800, so ky is 4.
  PixelSize pre = PrescaleSize({sw, sh}, {dw, dh});
  int kx = pre.width / sw, ky = pre.height / sh;
  // Reads the enlarged image without building it: integer division maps prescaled rows 228 to 231
  // back to source row 57 when ky is 4. Channel 0 is bits 16-23, channel 2 the lowest byte.
  auto prescaled = [&](int x, int y, int channel) {
    std::uint32_t p = src[static_cast<std::size_t>(y / ky) * sw + x / kx];
    return static_cast<double>((p >> (16 - 8 * channel)) & 0xFF);
  };
  std::vector<std::uint32_t> out(static_cast<std::size_t>(dw) * dh);
  for (int j = 0; j < dh; ++j) {
    // Maps the centre of target row j into prescaled rows. With 800 rows on 720, j = 205 gives
    // 205.5 * 800 / 720 - 0.5 = 227.83, so rows 227 and 228 blend with weights 0.17 and 0.83. The
    // clamp, with the min on y1, keeps both rows inside the image at the edges.
    double y = std::clamp((j + 0.5) * pre.height / dh - 0.5, 0.0, pre.height - 1.0);
    int y0 = static_cast<int>(std::floor(y)), y1 = std::min(y0 + 1, pre.height - 1);
    double fy = y - y0;
    for (int i = 0; i < dw; ++i) {
      double x = std::clamp((i + 0.5) * pre.width / dw - 0.5, 0.0, pre.width - 1.0);
      int x0 = static_cast<int>(std::floor(x)), x1 = std::min(x0 + 1, pre.width - 1);
      double fx = x - x0;
      std::uint32_t pixel = 0;
      for (int c = 0; c < 3; ++c) {
        double top = prescaled(x0, y0, c) * (1 - fx) + prescaled(x1, y0, c) * fx;
        double bottom = prescaled(x0, y1, c) * (1 - fx) + prescaled(x1, y1, c) * fx;
        // The weights sum to 1, so the rounded value stays within 0-255 and cannot spill into the
        // neighbouring channel's bits.
        auto v = static_cast<std::uint32_t>(std::lround(top * (1 - fy) + bottom * fy));
        pixel |= v << (16 - 8 * c);
      }
      out[static_cast<std::size_t>(j) * dw + i] = pixel;
    }
  }
  return out;
}

// Compares the three low bytes only, so a difference in the top byte goes unnoticed here.
int LargestChannelDifference(std::uint32_t a, std::uint32_t b) {
  int largest = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    // The casts to int come before the subtraction, since an unsigned difference would wrap
    // instead of going negative.
    int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    largest = std::max(largest, d);
  }
  return largest;
}

// Noise from a fixed seed, so a failure repeats exactly. The shift drops the generator's low bits,
// which vary least, and the mask leaves the top byte zero.
std::vector<std::uint32_t> TestImage(int w, int h) {
  std::vector<std::uint32_t> image(static_cast<std::size_t>(w) * h);
  std::uint32_t state = 12345;
  for (std::uint32_t& p : image) {
    state = state * 1103515245u + 12345u;
    p = (state >> 8) & 0xFFFFFF;
  }
  return image;
}

TEST(SharpScaler, GivesThePrescaledBilinearPicture) {
  struct Case {
    int sw, sh, dw, dh;
  };
  const Case cases[] = {
      {320, 200, 960, 720}, {720, 400, 960, 720}, {320, 200, 640, 480},
      {720, 400, 640, 480}, {4, 3, 10, 7},        {5, 4, 3, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> src = TestImage(c.sw, c.sh);
    std::vector<std::uint32_t> expected = ReferenceSharpScale(src, c.sw, c.sh, c.dw, c.dh);
    // The nonzero filler makes a pixel that Scale never writes likely to show up as a large
    // difference.
    std::vector<std::uint32_t> got(expected.size(), 0xDEADBEEF);
    SharpScaler scaler(c.sw, c.sh, c.dw, c.dh);
    scaler.Scale(src.data(), got.data(), c.dw);
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      worst = std::max(worst, LargestChannelDifference(got[i], expected[i]));
    }
    // Up to 2 steps per channel are allowed, because the scaler need not round exactly as the
    // floating-point reference does.
    EXPECT_LE(worst, 2) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
  }
}

TEST(SharpScaler, WholeFactorsCopyPixelsExactly) {
  std::vector<std::uint32_t> src = TestImage(320, 200);
  std::vector<std::uint32_t> got(640 * 400);
  SharpScaler scaler(320, 200, 640, 400);
  scaler.Scale(src.data(), got.data(), 640);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      // At exactly twice the size, each sample falls on a prescaled pixel's centre, so nothing
      // blends and each source pixel fills a 2x2 block. The whole 32-bit value is compared, top
      // byte included. ASSERT stops at the first mismatch instead of reporting up to 256,000.
      ASSERT_EQ(got[y * 640 + x], src[(y / 2) * 320 + x / 2]) << x << "," << y;
    }
  }
}

TEST(SharpScaler, ALaterImageRedrawsOnlyTheRowsItChanged) {
  // The pitch, counted in pixels, exceeds the width, leaving 40 spare pixels per row.
  const int sw = 320, sh = 200, dw = 960, dh = 720, pitch = 1000;
  std::vector<std::uint32_t> first = TestImage(sw, sh), second = first;
  // Flipping all eight bits of the middle channel guarantees that the pixel really changes.
  second[57 * sw + 100] ^= 0x00FF00;  // one pixel on row 57
  SharpScaler scaler(sw, sh, dw, dh);
  std::vector<std::uint32_t> target(static_cast<std::size_t>(pitch) * dh, 0);
  scaler.Scale(first.data(), target.data(), pitch);
  // The partial redraw depends on the call before it: the same scaler must have drawn the first
  // image into this same target, whose untouched rows are kept.
  SharpScaler::Rows rows = scaler.Scale(second.data(), target.data(), pitch, false);

  SharpScaler fresh(sw, sh, dw, dh);
  std::vector<std::uint32_t> whole(static_cast<std::size_t>(pitch) * dh, 0);
  fresh.Scale(second.data(), whole.data(), pitch);
  // Comparing whole buffers also covers the spare pixels, which must still be zero in both.
  EXPECT_EQ(target, whole);
  // Row 57 is prescaled rows 228-231 of 800; target row j samples at (j + 0.5) * 800 / 720 -
  // 0.5, so rows 205 (blending rows 56 and 57) to 208 (blending 57 and 58) take from it.
  EXPECT_EQ(rows.first, 205);
  // The end is exclusive. Row 209 samples at 232.28, between prescaled rows 232 and 233, which
  // both come from source row 58.
  EXPECT_EQ(rows.end, 209);

  rows = scaler.Scale(second.data(), target.data(), pitch, false);
  // Only the length is checked, so an empty range may start at any row.
  EXPECT_EQ(rows.end - rows.first, 0);  // nothing changed
}

// Xvfb and a remote display offer neither DRI nor NVIDIA's GLX: OpenGL there is software.
TEST(GpuGuess, OpenGlIsWorthTryingWhereTheServerRendersDirectly) {
  struct Case {
    const char* what;
    std::set<std::string> extensions;
    bool worth;
  };
  const Case cases[] = {
      {"Xvfb", {"GLX", "MIT-SHM", "RANDR", "XFIXES"}, false},
      {"a remote display", {"GLX", "BIG-REQUESTS"}, false},
      {"Mesa with DRI3", {"GLX", "DRI3", "Present"}, true},
      {"an older server with DRI2 only", {"GLX", "DRI2"}, true},
      {"NVIDIA's own driver", {"GLX", "NV-GLX", "NV-CONTROL"}, true},
      {"nothing at all", {}, false},
  };
  for (const Case& c : cases) {
    // The function asks about extensions through a callback, so plain sets can stand in for a
    // display server. GLX appears in both true and false cases, so it cannot decide the answer
    // alone.
    bool worth = ExtensionsOfferDirectRendering(
        [&](std::string_view name) { return c.extensions.count(std::string(name)) > 0; });
    EXPECT_EQ(worth, c.worth) << c.what;
  }
}

}  // namespace
}  // namespace host
