#include <gtest/gtest.h>

#include <map>
#include <set>

#include "art.h"

namespace assets {
namespace {

// The fill of each row as the logo's colour scheme lists it; no other row has fill.
const std::map<int, int> kFillByRow = {
    {4, 14},   {5, 28},   {6, 42},   {7, 56},   {8, 71},   {9, 85},   {10, 99},
    {11, 113}, {12, 127}, {13, 142}, {14, 156}, {15, 170}, {16, 184}, {17, 199},
    {18, 213}, {19, 227}, {20, 241}, {24, 160}, {25, 151}, {26, 141}, {27, 132},
    {28, 122}, {29, 113}, {30, 103}, {31, 94},  {32, 84},  {33, 74},  {34, 63},
    {35, 53},  {36, 42},  {37, 31},  {38, 21},  {39, 10}};

bool IsBand(std::uint8_t colour) {
  return colour == kBackground || colour == kOutline || colour == kHighlight || colour == kShadow;
}

// Order from the outside in: background, outline, highlight, shadow, fill.
int Layer(std::uint8_t colour) {
  switch (colour) {
    case kBackground:
      return 0;
    case kOutline:
      return 1;
    case kHighlight:
      return 2;
    case kShadow:
      return 3;
    default:
      return 4;
  }
}

TEST(Logo, IsA196By45ImageRecord) {
  const std::vector<std::uint8_t> record = EncodeImageRecord(DrawLogo());
  ASSERT_EQ(record.size(), 8824u);
  EXPECT_EQ(record[0], 196);
  EXPECT_EQ(record[1], 0);
  EXPECT_EQ(record[2], 45);
  EXPECT_EQ(record[3], 0);
}

TEST(Logo, FillDependsOnlyOnTheRowAsListed) {
  const Image logo = DrawLogo();
  for (int y = 0; y < logo.height; ++y) {
    const auto listed = kFillByRow.find(y);
    int fill_pixels = 0;
    for (int x = 0; x < logo.width; ++x) {
      const std::uint8_t colour = logo.at(x, y);
      if (IsBand(colour)) continue;
      ASSERT_NE(listed, kFillByRow.end()) << "fill on row " << y << " at column " << x;
      ASSERT_EQ(colour, listed->second) << "row " << y << " column " << x;
      ++fill_pixels;
    }
    if (listed != kFillByRow.end()) {
      EXPECT_GT(fill_pixels, 0) << "no fill on row " << y;
    }
    EXPECT_EQ(LogoFillIndex(y), listed == kFillByRow.end() ? -1 : listed->second) << y;
  }
}

TEST(Logo, PictureFillsColumns0To194AndRows0To43) {
  const Image logo = DrawLogo();
  for (int x = 0; x < logo.width; ++x) EXPECT_EQ(logo.at(x, 44), kBackground) << x;
  for (int y = 0; y < logo.height; ++y) EXPECT_EQ(logo.at(195, y), kBackground) << y;
  std::set<int> rows, columns;
  for (int y = 0; y < logo.height; ++y) {
    for (int x = 0; x < logo.width; ++x) {
      if (logo.at(x, y) != kBackground) rows.insert(y), columns.insert(x);
    }
  }
  EXPECT_EQ(*rows.begin(), 0);
  EXPECT_EQ(*rows.rbegin(), 43);
  EXPECT_EQ(*columns.begin(), 0);
  EXPECT_EQ(*columns.rbegin(), 194);
  // The outline begins on row 0 and ends on row 43.
  int top_outline = 0, bottom_outline = 0;
  for (int x = 0; x < logo.width; ++x) {
    top_outline += logo.at(x, 0) == kOutline;
    bottom_outline += logo.at(x, 43) == kOutline;
  }
  EXPECT_GT(top_outline, 0);
  EXPECT_GT(bottom_outline, 0);
}

// Outline borders every shape, the highlight lies just inside it, the shadow inside that, then
// the fill: side by side, two pixels are never more than one layer apart.
TEST(Logo, BandsNestFromOutlineToFill) {
  const Image logo = DrawLogo();
  for (int y = 0; y < logo.height; ++y) {
    for (int x = 0; x < logo.width; ++x) {
      const int here = Layer(logo.at(x, y));
      if (x + 1 < logo.width) {
        EXPECT_LE(std::abs(here - Layer(logo.at(x + 1, y))), 1) << x << "," << y << " and right";
      }
      if (y + 1 < logo.height) {
        EXPECT_LE(std::abs(here - Layer(logo.at(x, y + 1))), 1) << x << "," << y << " and below";
      }
    }
  }
}

// The lower part mirrors the letters: each letter's columns reach down into the reflection, and
// the gaps between letters (above the horizon line) stay empty below it too.
TEST(Logo, LowerPartLiesUnderTheLetters) {
  const Image logo = DrawLogo();
  const auto column_used = [&](int x, int from, int to) {
    for (int y = from; y <= to; ++y) {
      if (logo.at(x, y) != kBackground) return true;
    }
    return false;
  };
  int letter_columns = 0;
  for (int x = 0; x < 195; ++x) {
    const bool upper = column_used(x, 0, 18);
    const bool lower = column_used(x, 26, 43);
    if (lower) {
      EXPECT_TRUE(upper) << "reflection without a letter above it in column " << x;
    }
    letter_columns += upper;
  }
  EXPECT_GT(letter_columns, 150);  // bold letters spanning the width
}

}  // namespace
}  // namespace assets
