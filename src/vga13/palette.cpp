// Palette transfers through the VGA DAC, the palette fade step and the retrace wait.
#include "platform/pc.h"
#include "vga13/vga13.h"

namespace vga13 {

namespace {
constexpr std::uint16_t kDacReadIndex = 0x3C7;
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;
constexpr std::uint16_t kInputStatus = 0x3DA;
constexpr std::uint8_t kVerticalRetrace = 0x08;

bool InRetrace() {
  return (platform::PortIn(kInputStatus) & kVerticalRetrace) != 0;
}
}  // namespace

void WaitRetrace() {
  while (!InRetrace()) {
  }
  while (InRetrace()) {
  }
}

void ReadPalette(PaletteBuffer& palette) {
  WaitRetrace();
  platform::PortOutW(kDacReadIndex, 0);
  platform::DisableInterrupts();
  for (std::uint8_t& byte : palette) byte = platform::PortIn(kDacData);
  platform::EnableInterrupts();
}

void WritePalette(const PaletteBuffer& palette, std::uint8_t first, std::uint8_t last) {
  if (first > last) return;
  WaitRetrace();
  platform::PortOut(kDacWriteIndex, first);
  const int begin = first * 3;
  const int end = (last + 1) * 3;  // 3 to 768 bytes in all
  platform::DisableInterrupts();
  for (int i = begin; i < end; ++i) platform::PortOut(kDacData, palette[i]);
  platform::EnableInterrupts();
}

void FadeStep(PaletteBuffer& palette, const PaletteBuffer& target, std::uint8_t first,
              std::uint8_t last) {
  if (first > last) return;
  // Entries as int, so that last = 255 ends the loop instead of wrapping to entry 0.
  for (int c = first; c <= last; ++c) {
    for (int k = 0; k < 3; ++k) {
      std::uint8_t& p = palette[c * 3 + k];
      const std::uint8_t t = target[c * 3 + k];
      if (p < t) ++p;
      if (p > t) --p;
    }
  }
}

}  // namespace vga13
