// The VGA's colour look-up table (DAC): 256 entries of red, green and blue, 6 bits each, reached
// through port 3C7h (read index), 3C8h (write index) and 3C9h (data). Three data accesses make an
// entry, after which the index advances by itself (wrapping from 255 to 0). The read and the
// write index are separate; setting either restarts its component count at red.
#pragma once

#include <array>
#include <cstdint>

#include "platform/host.h"

namespace platform {

class Dac {
 public:
  void SetReadIndex(std::uint8_t index);
  void SetWriteIndex(std::uint8_t index);
  std::uint8_t ReadData();
  void WriteData(std::uint8_t value);  // keeps the low 6 bits, as the DAC does
  // 00b while the DAC is set up for reading, 11b for writing (the DAC state port, read at 3C7h).
  std::uint8_t State() const { return writing_ ? 0x03 : 0x00; }

  // Loads a whole 768-byte table (a mode switch's standard palette).
  void Load(const std::array<std::uint8_t, kDacBytes>& table) { entries_ = table; }
  const std::uint8_t* data() const { return entries_.data(); }
  std::uint8_t entry(int index, int component) const { return entries_[index * 3 + component]; }

 private:
  std::array<std::uint8_t, kDacBytes> entries_{};
  std::uint8_t read_index_ = 0, write_index_ = 0;
  int read_component_ = 0, write_component_ = 0;
  bool writing_ = false;
};

// The standard palettes that the BIOS loads with a mode switch.
// Mode 03h: the 64 EGA colours in entries 0-63 (each channel 2Ah from one index bit plus 15h
// from another: red bits 2 and 5, green 1 and 4, blue 0 and 3); entries 64-255 black.
std::array<std::uint8_t, kDacBytes> TextModePalette();
// Mode 13h: the VGA BIOS's default 256-colour table: 0-15 the CGA colours, 16-31 a grey ramp,
// 32-247 nine runs of 24 hues (three intensities by three saturations), 248-255 black.
std::array<std::uint8_t, kDacBytes> GraphicsModePalette();
// The attribute controller's palette in mode 03h: text colour 0-15 -> DAC index.
inline constexpr std::array<std::uint8_t, 16> kTextAttributePalette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

}  // namespace platform
