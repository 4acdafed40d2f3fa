/*
 * Defines the intro's shared frame pointers, palette and current scene, and returns them to their
 * start-up values in one call.
 */
#include <algorithm>

#include "intro/intro.h"

namespace intro {

std::uint8_t* StarFrames[FrameCount] = {};
vga13::PaletteBuffer CurrentPalette = {};
Scene PlayingScene = Scene::kNone;

const char* SceneName(Scene scene) {
  switch (scene) {
    case Scene::kCredits:
      return "credits";
    case Scene::kStarfield:
      return "starfield";
    case Scene::kLogo:
      return "logo";
    case Scene::kAnimation:
      return "animation";
    case Scene::kNone:
      break;
  }
  return "";
}

void ResetScenesState();  // the scenes' own tables, in their files

void ResetIntroState() {
  // Clears the pointers without releasing their blocks, so any release has to come before this
  // call.
  std::fill(std::begin(StarFrames), std::end(StarFrames), nullptr);
  CurrentPalette.fill(0);
  PlayingScene = Scene::kNone;
  ResetScenesState();
}

}  // namespace intro
