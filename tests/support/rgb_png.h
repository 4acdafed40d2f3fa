// PNG files as the tests look at them: the picture as 8-bit RGB, whatever the file stores
// (indexed, grey, with alpha), through libpng's simplified reader. Link PNG::PNG.
#pragma once

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vorintro_testing {

// A picture as 8-bit RGB, 3 bytes a pixel, row by row from the top.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  bool operator==(const RgbImage&) const = default;
  // The pixel at (x, y): its red, green and blue.
  const std::uint8_t* At(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  }
};

// The PNG at `path`; an empty image (width 0) when it cannot be read or decoded.
inline RgbImage ReadRgbPng(const std::filesystem::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  RgbImage image;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  png.format = PNG_FORMAT_RGB;
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) return {};
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  return image;
}

}  // namespace vorintro_testing
