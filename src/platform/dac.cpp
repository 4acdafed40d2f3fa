#include "platform/dac.h"

namespace platform {

void Dac::SetReadIndex(std::uint8_t index) {
  read_index_ = index;
  read_component_ = 0;
  writing_ = false;
}

void Dac::SetWriteIndex(std::uint8_t index) {
  write_index_ = index;
  write_component_ = 0;
  writing_ = true;
}

std::uint8_t Dac::ReadData() {
  std::uint8_t v = entries_[read_index_ * 3 + read_component_];
  if (++read_component_ == 3) {
    read_component_ = 0;
    ++read_index_;  // wraps 255 -> 0 as an 8-bit index
  }
  return v;
}

void Dac::WriteData(std::uint8_t value) {
  entries_[write_index_ * 3 + write_component_] = value & 0x3F;
  if (++write_component_ == 3) {
    write_component_ = 0;
    ++write_index_;
  }
}

std::array<std::uint8_t, kDacBytes> TextModePalette() {
  std::array<std::uint8_t, kDacBytes> p{};
  auto channel = [](int i, int high_bit, int low_bit) {
    return static_cast<std::uint8_t>(((i >> high_bit) & 1) * 0x2A + ((i >> low_bit) & 1) * 0x15);
  };
  for (int i = 0; i < 64; ++i) {
    p[i * 3 + 0] = channel(i, 2, 5);
    p[i * 3 + 1] = channel(i, 1, 4);
    p[i * 3 + 2] = channel(i, 0, 3);
  }
  return p;
}

namespace {
// One run of 24 hues around the colour wheel from blue through magenta, red, yellow, green and
// cyan, built from five levels lo = v[0] < ... < v[4] = hi.
void HueRun(std::uint8_t* out, const std::array<std::uint8_t, 5>& v) {
  const std::uint8_t lo = v[0], hi = v[4];
  int n = 0;
  auto put = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    out[n * 3] = r;
    out[n * 3 + 1] = g;
    out[n * 3 + 2] = b;
    ++n;
  };
  for (int i = 0; i < 4; ++i) put(v[i], lo, hi);  // blue -> magenta
  for (int i = 4; i > 0; --i) put(hi, lo, v[i]);  // magenta -> red
  for (int i = 0; i < 4; ++i) put(hi, v[i], lo);  // red -> yellow
  for (int i = 4; i > 0; --i) put(v[i], hi, lo);  // yellow -> green
  for (int i = 0; i < 4; ++i) put(lo, hi, v[i]);  // green -> cyan
  for (int i = 4; i > 0; --i) put(lo, v[i], hi);  // cyan -> blue
}
}  // namespace

std::array<std::uint8_t, kDacBytes> GraphicsModePalette() {
  std::array<std::uint8_t, kDacBytes> p{};
  for (int i = 0; i < 16; ++i) {
    // The CGA colours: as the EGA bits of mode 03h, with colour 6 brown (2Ah, 15h, 00h).
    int r = ((i >> 2) & 1) * 0x2A + ((i >> 3) & 1) * 0x15;
    int g = ((i >> 1) & 1) * 0x2A + ((i >> 3) & 1) * 0x15;
    int b = (i & 1) * 0x2A + ((i >> 3) & 1) * 0x15;
    if (i == 6) g = 0x15;
    p[i * 3] = static_cast<std::uint8_t>(r);
    p[i * 3 + 1] = static_cast<std::uint8_t>(g);
    p[i * 3 + 2] = static_cast<std::uint8_t>(b);
  }
  static constexpr std::uint8_t kGrey[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                             0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
  for (int i = 0; i < 16; ++i)
    p[(16 + i) * 3] = p[(16 + i) * 3 + 1] = p[(16 + i) * 3 + 2] = kGrey[i];
  // Three intensities (high, medium, low), each at high, moderate and low saturation.
  static constexpr std::array<std::uint8_t, 5> kLevels[9] = {
      {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F},
      {0x2D, 0x31, 0x36, 0x3A, 0x3F}, {0x00, 0x07, 0x0E, 0x15, 0x1C},
      {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
      {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10},
      {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
  for (int run = 0; run < 9; ++run) HueRun(&p[(32 + run * 24) * 3], kLevels[run]);
  return p;  // 248-255 stay black
}

}  // namespace platform
