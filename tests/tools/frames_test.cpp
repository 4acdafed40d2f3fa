#include <gtest/gtest.h>

#include "art.h"

namespace assets {
namespace {

std::uint16_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

TEST(DataFile, Holds41RecordsThatFitTheirBuffersAndTheScreen) {
  const std::vector<std::uint8_t> file = BuildDataFile();
  ASSERT_EQ(file.size(), 391796u);
  for (int i = 0; i < kFrameCount; ++i) {
    SCOPED_TRACE(i + 1);
    const std::size_t start = static_cast<std::size_t>(i) * kFrameRecordSize;
    const int width = Word(file, start), height = Word(file, start + 2);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_LE(width, 262);   // 58 + 262 = 320
    EXPECT_LE(height, 124);  // 76 + 124 = 200
    const std::size_t used = 4 + static_cast<std::size_t>(width) * height;
    ASSERT_LE(used, static_cast<std::size_t>(kFrameRecordSize));
    for (std::size_t b = start + used; b < start + kFrameRecordSize; ++b) {
      ASSERT_EQ(file[b], 0) << "unused byte " << b - start;
    }
  }
}

// Every frame is the logo, in place at its top-left corner, with light only added over it.
TEST(StarFrames, AreTheLogoWithLightAdded) {
  const Image logo = DrawLogo();
  int lit_frames = 0;
  for (int frame = 1; frame <= kFrameCount; ++frame) {
    SCOPED_TRACE(frame);
    const Image image = DrawStarFrame(frame);
    ASSERT_EQ(image.width, kFrameWidth);
    ASSERT_EQ(image.height, kFrameHeight);
    int changed = 0;
    for (int y = 0; y < logo.height; ++y) {
      for (int x = 0; x < logo.width; ++x) {
        ASSERT_GE(image.at(x, y), logo.at(x, y)) << x << "," << y;
        changed += image.at(x, y) != logo.at(x, y);
      }
    }
    lit_frames += changed > 100;
  }
  EXPECT_GT(lit_frames, 25);  // the glint is seen for most of the animation
}

// The animation flows out of the held logo, a faint first touch of light, and comes to rest on it.
TEST(StarFrames, BeginWithAFaintTouchAndEndOnTheCleanLogo) {
  const Image logo = DrawLogo();
  const auto compare = [&](const Image& image, int& changed, int& brightest) {
    changed = brightest = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const bool on_logo = x < logo.width && y < logo.height;
        const int step = image.at(x, y) - (on_logo ? logo.at(x, y) : kBackground);
        changed += step != 0;
        brightest = std::max(brightest, step);
      }
    }
  };
  int changed, brightest;
  compare(DrawStarFrame(1), changed, brightest);
  EXPECT_GT(changed, 0);
  EXPECT_LT(changed, 100);
  EXPECT_LE(brightest, 64);
  compare(DrawStarFrame(kFrameCount), changed, brightest);
  EXPECT_EQ(changed, 0);
}

}  // namespace
}  // namespace assets
