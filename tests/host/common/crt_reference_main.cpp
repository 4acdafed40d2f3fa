// vorintro-crt-reference FRAME.png WIDTH HEIGHT OUT.rgb: the CRT look's reference picture of a
// recorder's frame (an indexed PNG of 320 x 200 or 720 x 400) at WIDTH x HEIGHT, written as raw
// RGB rows from the top. For the web player's tests, which hold the page's shader to it.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/common/crt_look.h"
#include "platform/host.h"

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "vorintro-crt-reference: %s\n", why.c_str());
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Fail("usage: vorintro-crt-reference FRAME.png WIDTH HEIGHT OUT.rgb");
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  if (width < 1 || height < 1 || width > 8192 || height > 8192) return Fail("bad size");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, argv[1]) == 0) return Fail(image.message);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  std::vector<std::uint8_t> indices(PNG_IMAGE_SIZE(image));
  std::vector<std::uint8_t> colours(PNG_IMAGE_COLORMAP_SIZE(image));
  if (png_image_finish_read(&image, nullptr, indices.data(), 0, colours.data()) == 0) {
    return Fail(image.message);
  }
  const bool graphics = image.width == platform::kGraphicsWidth;
  // The palette's 8-bit codes back to the DAC's 6 bits (each code stands for one level).
  std::vector<std::uint8_t> dac(platform::kDacBytes, 0);
  for (std::size_t i = 0; i < colours.size() && i < dac.size(); ++i) {
    dac[i] = static_cast<std::uint8_t>((colours[i] * 63 + 127) / 255);
  }
  host::CrtLook look(
      static_cast<int>(image.width), static_cast<int>(image.height),
      host::BeamLinesPerRow(graphics ? platform::kModeGraphics : platform::kModeText), width,
      height);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  look.Render(indices, dac.data(), rgb.data());
  std::FILE* out = std::fopen(argv[4], "wb");
  if (out == nullptr || std::fwrite(rgb.data(), 1, rgb.size(), out) != rgb.size() ||
      std::fclose(out) != 0) {
    return Fail(std::string("cannot write ") + argv[4]);
  }
  return 0;
}
