#include <algorithm>

#include "intro/intro.h"

namespace intro {

std::uint8_t* StarFrames[FrameCount] = {};
vga13::PaletteBuffer CurrentPalette = {};

void ResetScenesState();  // the scenes' own tables, in their files

void ResetIntroState() {
  std::fill(std::begin(StarFrames), std::end(StarFrames), nullptr);
  CurrentPalette.fill(0);
  ResetScenesState();
}

}  // namespace intro
