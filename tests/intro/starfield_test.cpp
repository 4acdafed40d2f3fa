#include <gtest/gtest.h>

#include <set>

#include "intro/scenes.h"
#include "intro_recording.h"
#include "platform/pc.h"
#include "vga13/vga13.h"

namespace intro {
namespace {

using testing::TheIntro;

constexpr int kColourByDepth[22] = {-1,  242, 230, 217, 204, 191, 179, 166, 153, 140, 128,
                                    115, 102, 89,  77,  64,  51,  38,  26,  13,  0,   243};

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const struct {
    double in, out;
  } cases[] = {{2.5, 2},    {3.5, 4},
               {-2.5, -2},  {-3.5, -4},
               {0.5, 0},    {-0.5, 0},
               {1.5, 2},    {2.4999, 2},
               {2.5001, 3}, {-2.5001, -3},
               {0, 0},      {7, 7},
               {-7, -7},    {4503599627370495.5, 4503599627370496}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

TEST(ProjectStar, ColourDarkensWithDepthAndDepth21WrapsTo243) {
  for (int depth = 1; depth <= 21; ++depth) {
    const StarPlot plot = ProjectStar(0, 0, static_cast<std::uint16_t>(depth));
    EXPECT_EQ(plot.colour, kColourByDepth[depth]) << "depth " << depth;
    EXPECT_EQ(plot.x, 159);
    EXPECT_EQ(plot.y, 99);
  }
}

TEST(ProjectStar, ScalesAboutTheCentreAndRoundsHalvesToEven) {
  const struct {
    double x, y;
    int depth, sx, sy;
  } cases[] = {
      {1, 0, 1, 319, 99},              // the right edge
      {-1, 0, 1, -1, 99},              // one left of the screen: dropped by PutPixel
      {0, 1, 1, 159, 199},             // the bottom edge
      {0, -1, 1, 159, -1},             // one above the screen
      {2.5 / 160, 0, 1, 161, 99},      // x * 160 / depth = 2.5 -> 2
      {-2.5 / 160, 0, 1, 157, 99},     // -2.5 -> -2
      {7.0 / 64, 0.125, 5, 163, 101},  // 17.5 / 5 = 3.5 -> 4; 12.5 / 5 = 2.5 -> 2
      {5, -5, 1, 959, -401},           // the far corners stay within +-800 of the centre
      {-5, 5, 19, 117, 125},           // -42.1 -> -42, 26.3 -> 26
      {1, 1, 2, 239, 149},
  };
  for (const auto& c : cases) {
    const StarPlot plot = ProjectStar(c.x, c.y, static_cast<std::uint16_t>(c.depth));
    EXPECT_EQ(plot.x, c.sx) << c.x << " at depth " << c.depth;
    EXPECT_EQ(plot.y, c.sy) << c.y << " at depth " << c.depth;
  }
}

// One step on a fresh machine in mode 13h: each star erases its old pixel and draws its new one
// in index order, goes one deeper, and starts again at depth 1 after it was drawn at 19.
TEST(StepStarfield, ErasesDrawsAdvancesAndResetsInIndexOrder) {
  platform::Host host;
  platform::InstantPacer pacer;
  platform::Machine machine(platform::MachineConfig{}, host, pacer);
  platform::Machine::Binding binding(machine);
  ResetIntroState();
  vga13::SetVideoMode(vga13::kModeGraphics);
  const std::uint8_t* screen = platform::Ptr(platform::kSegGraphics, 0);
  auto pixel = [&](int x, int y) { return screen[y * 320 + x]; };

  for (Star& s : Stars) s = Star{0, 0, 5, 159, 99};  // parked on the centre
  Stars[0] = Star{1, 1, 1, 0, 0};
  Stars[1] = Star{-5, 5, 19, 10, 10};
  Stars[2] = Star{0.5, 0.5, 1, 319, 199};  // erases where star 1 has just been drawn
  vga13::PutPixel(0, 0, 77);
  vga13::PutPixel(10, 10, 77);

  StepStarfield();

  EXPECT_EQ(pixel(0, 0), 0);
  EXPECT_EQ(pixel(10, 10), 0);
  EXPECT_EQ(pixel(319, 199), 0) << "star 3's erase blacks out what star 1 has just drawn";
  EXPECT_EQ(pixel(239, 149), 242);
  EXPECT_EQ(pixel(117, 125), 13);
  EXPECT_EQ(pixel(159, 99), 191) << "the last star on the centre is drawn after the erases";
  EXPECT_EQ(Stars[0].Depth, 2);
  EXPECT_EQ(Stars[0].PrevX, 319);
  EXPECT_EQ(Stars[0].PrevY, 199);
  EXPECT_EQ(Stars[1].Depth, 1) << "reset after being drawn at depth 19";
  EXPECT_EQ(Stars[1].PrevX, 117) << "remembers where it was drawn, before the reset";
  EXPECT_EQ(Stars[1].PrevY, 125);
  EXPECT_GE(Stars[1].X, -5);
  EXPECT_LE(Stars[1].X, 5);
  EXPECT_NE(Stars[1].X, -5) << "a new random place";
  ResetIntroState();
}

TEST(Starfield, StarsRecedeOnTheGreenRampThenThePaletteFadesToBlack) {
  const auto& frames = TheIntro().host.frames;
  const auto scenes = testing::SplitScenes(frames);
  ASSERT_LT(scenes.credits_end + 2, scenes.starfield_end);

  vga13::PaletteBuffer ramp;
  for (int i = 0; i < 256; ++i) {
    ramp[3 * i] = ramp[3 * i + 2] = static_cast<std::uint8_t>(i / 5);
    ramp[3 * i + 1] = static_cast<std::uint8_t>(i / 4);
  }
  // The first frame comes before the ramp's upload; the second shows it.
  EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), frames[scenes.credits_end + 1].dac.begin()));

  std::set<int> colours(std::begin(kColourByDepth) + 1, std::end(kColourByDepth));
  std::size_t fade_begin = 0;
  for (std::size_t i = scenes.credits_end; i < scenes.starfield_end; ++i) {
    const auto& frame = frames[i];
    int lit = 0;
    for (std::uint8_t p : *frame.screen) {
      if (p == 0) continue;
      ++lit;
      EXPECT_TRUE(colours.count(p)) << "colour " << int(p) << " in frame " << i;
    }
    EXPECT_LE(lit, StarCount) << "frame " << i;
    if (i > scenes.credits_end + 1) {
      for (int b = 0; b < platform::kDacBytes; ++b)
        ASSERT_LE(std::abs(frame.dac[b] - frames[i - 1].dac[b]), 1) << "one step a frame";
      if (fade_begin == 0 && frame.dac != frames[i - 1].dac) fade_begin = i;
    }
  }
  // The ramp stands for the 127 flight frames and the first fade frame, whose step goes up at
  // the end of its retrace; then one step per frame, black after the 63rd.
  EXPECT_EQ(fade_begin - (scenes.credits_end + 1), 128u);
  EXPECT_TRUE(testing::DacIsBlack(frames[fade_begin + 62]));
  EXPECT_FALSE(testing::DacIsBlack(frames[fade_begin + 61]));
  int lit = 0;
  for (std::uint8_t p : *frames[fade_begin + 62].screen) lit += p != 0;
  EXPECT_GT(lit, 0) << "black by the palette, not cleared";
}

}  // namespace
}  // namespace intro
