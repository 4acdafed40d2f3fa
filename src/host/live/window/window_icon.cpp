#include "host/live/window/window_icon.h"

namespace host {

void SetWindowIcon(SDL_Window* window) {
  // SDL copies the pixels into the window system's own property; the surface only lends them.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(WindowIcon), kWindowIconWidth, kWindowIconHeight, 32,
      kWindowIconWidth * 4, SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace host
