// Where the 4:3 picture goes: letterboxed in a window, prescaled by whole factors, in a
// terminal's cells.
#include "host/common/geometry.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// The tighter side sets the scale and the spare space is halved. For 1920x1080 the height allows
// 1080 * 4 / 3 = 1440 columns, so x is (1920 - 1440) / 2 = 240. For 961x720 the one spare column
// halves to 0 in whole pixels. An empty output gives an empty rectangle.
TEST(WindowGeometry, ThePictureIsTheLargestCentred43Rectangle) {
  struct Case {
    PixelSize output;
    PixelRect expected;
  };
  const Case cases[] = {
      {{960, 720}, {0, 0, 960, 720}},   {{1920, 1080}, {240, 0, 1440, 1080}},  // pillarboxed
      {{800, 800}, {0, 100, 800, 600}},                                        // letterboxed
      {{961, 720}, {0, 0, 960, 720}},  // an odd pixel left over stays at the right
      {{0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    PixelRect r = LetterboxRect(c.output);
    EXPECT_EQ(r.x, c.expected.x) << c.output.width << "x" << c.output.height;
    EXPECT_EQ(r.y, c.expected.y) << c.output.width << "x" << c.output.height;
    EXPECT_EQ(r.width, c.expected.width) << c.output.width << "x" << c.output.height;
    EXPECT_EQ(r.height, c.expected.height) << c.output.width << "x" << c.output.height;
  }
}

TEST(WindowGeometry, ThePrescaleIsTheSmallestWholeFactorReachingThePicture) {
  struct Case {
    PixelSize source, picture, expected;
  };
  // Each axis takes its own factor, rounded up and at least 1. From 320x200 to 960x720 that is 3
  // across and, since 720 / 200 = 3.6, 4 down, giving 960x800.
  const Case cases[] = {
      {{320, 200}, {960, 720}, {960, 800}},
      {{720, 400}, {960, 720}, {1440, 800}},
      {{320, 200}, {640, 480}, {640, 600}},
      {{720, 400}, {640, 480}, {720, 800}},  // narrower than the source: no prescale across
      {{320, 200}, {320, 240}, {320, 400}},
  };
  for (const Case& c : cases) {
    PixelSize p = PrescaleSize(c.source, c.picture);
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
  }
}

TEST(TerminalPictureCells, AreTheLargest43PictureOfSquarePixels) {
  struct Case {
    int columns, rows;
    PixelSize expected;
  };
  // A cell counts as one pixel wide and two high, so 4:3 means 8 columns to 3 rows: 24 rows allow
  // 64 columns, and 50 allow 133.3, cut to 133. One cell still gives 1x1, though 3/8 of a row
  // would round to nothing; zero columns give an empty size.
  const Case cases[] = {
      {80, 24, {64, 24}},  {100, 30, {80, 30}}, {200, 50, {133, 50}},
      {40, 100, {40, 15}}, {1, 1, {1, 1}},      {0, 5, {0, 0}},
  };
  for (const Case& c : cases) {
    PixelSize cells = TerminalPictureCells(c.columns, c.rows);
    EXPECT_EQ(cells.width, c.expected.width) << c.columns << "x" << c.rows;
    EXPECT_EQ(cells.height, c.expected.height) << c.columns << "x" << c.rows;
  }
}

}  // namespace
}  // namespace host
