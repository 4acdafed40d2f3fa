/*
 * Checks the app icon from drawing to the forms it is shipped in. DrawIcon's pixels are tested
 * first on their own, for shape, contrast, agreement with the logo and refused sizes. They then
 * serve as the reference for the two encoders, whose output is decoded here, by libpng or by
 * regular expressions, and must give back the same bytes. The tests share no state and can run in
 * any order.
 */
#include "icon.h"

#include <gtest/gtest.h>
#include <png.h>

#include <regex>
#include <stdexcept>

#include "art.h"

namespace assets {
namespace {

// Points at four bytes, red, green, blue and alpha, in rows packed without padding; x and y are
// not range-checked.
const std::uint8_t* Pixel(const RgbaImage& image, int x, int y) {
  return &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

TEST(Icon, IsASquareTileWithTransparentRoundedCornersAtEverySize) {
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const RgbaImage icon = DrawIcon(size);
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    ASSERT_EQ(icon.pixels.size(), static_cast<std::size_t>(size) * size * 4);
    const int last = size - 1, middle = size / 2;
    for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
      // At 16 pixels the corner pixel reaches into the rounding: mostly, not wholly, clear.
      EXPECT_LT(Pixel(icon, x, y)[3], 32) << size << ": corner " << x << "," << y;
    }
    for (auto [x, y] : {std::pair{middle, 0}, {0, middle}, {last, middle}, {middle, last}}) {
      EXPECT_EQ(Pixel(icon, x, y)[3], 255) << size << ": edge " << x << "," << y;
    }
    // Neither empty nor washed out: both the dark tile and the light letter are there.
    int dark = 0, light = 0;
    for (std::size_t i = 0; i < icon.pixels.size(); i += 4) {
      if (icon.pixels[i + 3] != 255) continue;
      int sum = icon.pixels[i] + icon.pixels[i + 1] + icon.pixels[i + 2];
      dark += sum < 30;
      light += sum > 300;
    }
    // The limits scale with the area: at size 16 more than 64 opaque pixels must be dark and more
    // than 12 light.
    EXPECT_GT(dark, size * size / 4) << size;
    EXPECT_GT(light, size * size / 20) << size;
  }
}

TEST(Icon, ShowsTheLogosOAndHorizonPixelForPixelAtTwiceTheTilesSize) {
  // The tile is 72 logo pixels a side: at 144 each logo pixel is a 2 x 2 block of its colour
  // under the green ramp, with columns 61-132 of the logo and its rows 13 down.
  const RgbaImage icon = DrawIcon(144);
  const Image logo = DrawLogo();
  int compared = 0;
  for (int y = 30; y < 114; ++y) {
    for (int x = 0; x < 144; ++x) {
      const std::uint8_t* p = Pixel(icon, x, y);
      if (p[3] != 255) continue;
      // Halving maps both pixels of a block to one logo pixel: x 0 and 1 give column 61, x 143
      // gives 132; y 30 gives row 2.
      const int lx = x / 2 + 61, ly = y / 2 - 13;
      const auto rgb = GreenRampRgb(ly >= 0 && ly < kLogoHeight ? logo.at(lx, ly) : kBackground);
      ASSERT_EQ(p[0], rgb[0]) << x << "," << y;
      ASSERT_EQ(p[1], rgb[1]) << x << "," << y;
      ASSERT_EQ(p[2], rgb[2]) << x << "," << y;
      ++compared;
    }
  }
  // Guards against a pass by skipping: of the 84 x 144 = 12096 pixels visited, at most 575 may be
  // less than opaque.
  EXPECT_GT(compared, 144 * 80);
}

TEST(Icon, RefusesSizesOutsideItsRange) {
  // 15 and 513 lie just outside the smallest and largest sizes drawn above.
  for (int size : {-1, 0, 15, 513}) EXPECT_THROW(DrawIcon(size), std::invalid_argument) << size;
}

TEST(Icon, PngHoldsTheRgbaPixels) {
  const RgbaImage icon = DrawIcon(32);
  const std::string png = EncodeRgbaPng(icon);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  EXPECT_EQ(image.width, 32u);
  EXPECT_EQ(image.height, 32u);
  // Must come before the format is overwritten below: until then it describes the file, afterwards
  // the layout asked of libpng.
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, PNG_FORMAT_FLAG_ALPHA);
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(pixels, icon.pixels);
}

TEST(IconSource, DefinesTheWindowIconByteForByte) {
  const RgbaImage icon = DrawIcon(kWindowIconSize);
  const std::string source = IconSource(icon);
  EXPECT_NE(source.find("namespace host {"), std::string::npos);
  EXPECT_NE(source.find("const int kWindowIconWidth = 64;"), std::string::npos);
  EXPECT_NE(source.find("const int kWindowIconHeight = 64;"), std::string::npos);
  const std::size_t open = source.find("WindowIcon[16384] = {");
  ASSERT_NE(open, std::string::npos);
  // 21 is the length of the searched text, so the body starts just after the brace; 16384 is 64 x
  // 64 x 4.
  const std::size_t body_start = open + 21;
  const std::string body = source.substr(body_start, source.find("};", open) - body_start);
  // Comments go first, since digits in them would be read as bytes. The values must be decimal:
  // 0x1F would split into 0 and 1.
  const std::string numbers = std::regex_replace(body, std::regex("//[^\n]*"), "");
  std::vector<std::uint8_t> bytes;
  const std::regex number("[0-9]+");
  for (auto it = std::sregex_iterator(numbers.begin(), numbers.end(), number);
       it != std::sregex_iterator(); ++it) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(it->str())));
  }
  EXPECT_EQ(bytes, icon.pixels);
}

}  // namespace
}  // namespace assets
