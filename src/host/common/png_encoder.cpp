/*
 * Encodes palette-index images as PNG bytes in memory through libpng's simplified API, touching no
 * file. A displayed frame is first rendered to indices and then takes the same path, with its own
 * DAC as the colour map.
 */
#include "host/common/png_encoder.h"

#include <png.h>

#include <array>
#include <cstring>

namespace host {

bool EncodeIndexedPng(const IndexedImage& image, const std::uint8_t* dac,
                      std::vector<std::uint8_t>& png, std::string* error) {
  png_image header;
  std::memset(&header, 0, sizeof header);
  header.version = PNG_IMAGE_VERSION;
  header.width = static_cast<png_uint_32>(image.width);
  header.height = static_cast<png_uint_32>(image.height);
  header.format = PNG_FORMAT_RGB_COLORMAP;
  header.colormap_entries = platform::kDacEntries;
  header.flags = PNG_IMAGE_FLAG_FAST;
  std::array<std::uint8_t, platform::kDacBytes> colours = DacToRgb(dac);
  // The buffer starts at libpng's upper bound for this image, so a single write is enough. `size`
  // goes in as the capacity and comes back as the bytes written, to which `png` is cut below.
  png.resize(PNG_IMAGE_PNG_SIZE_MAX(header));
  png_alloc_size_t size = png.size();
  if (!png_image_write_to_memory(&header, png.data(), &size, 0, image.pixels.data(), image.width,
                                 colours.data())) {
    if (error != nullptr) *error = std::string("PNG encoding failed: ") + header.message;
    png_image_free(&header);
    return false;
  }
  png.resize(size);
  return true;
}

bool EncodeFramePng(const platform::Frame& frame, const Font& font, IndexedImage& image,
                    std::vector<std::uint8_t>& png, std::string* error) {
  RenderIndices(frame, font, image);
  return EncodeIndexedPng(image, frame.dac, png, error);
}

}  // namespace host
