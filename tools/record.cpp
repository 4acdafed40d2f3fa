// Image records, the data file, and the green ramp for previews.
#include <stdexcept>

#include "art.h"

namespace assets {

// The header is width then height, low byte first, so 320 is stored as 40 01 in hex. Values must
// fit 16 bits, as higher bits are dropped.
std::vector<std::uint8_t> EncodeImageRecord(const Image& image) {
  std::vector<std::uint8_t> record;
  record.reserve(4 + image.pixels.size());
  for (const int value : {image.width, image.height}) {
    record.push_back(static_cast<std::uint8_t>(value & 0xFF));
    record.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  record.insert(record.end(), image.pixels.begin(), image.pixels.end());
  return record;
}

// Every record takes exactly kFrameRecordSize bytes, so frame n starts at (n - 1) *
// kFrameRecordSize.
std::vector<std::uint8_t> BuildDataFile() {
  std::vector<std::uint8_t> file;
  file.reserve(static_cast<std::size_t>(kFrameCount) * kFrameRecordSize);
  for (int frame = 1; frame <= kFrameCount; ++frame) {
    std::vector<std::uint8_t> record = EncodeImageRecord(DrawStarFrame(frame));
    // Must precede the resize, which would silently cut off the last pixels of an oversized
    // record.
    if (record.size() > static_cast<std::size_t>(kFrameRecordSize)) {
      throw std::logic_error("frame record larger than its buffer");
    }
    record.resize(kFrameRecordSize, 0);
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
}

std::array<std::uint8_t, 3> GreenRampRgb(std::uint8_t index) {
  // 6-bit DAC levels scaled to 8 bits so that 63 gives 255.
  const auto level = [](int dac) { return static_cast<std::uint8_t>((dac * 255 + 31) / 63); };
  // Index 255 gives levels 51, 63, 51 and so RGB 206, 255, 206; dividing by 4 keeps green within
  // 63.
  return {level(index / 5), level(index / 4), level(index / 5)};
}

}  // namespace assets
