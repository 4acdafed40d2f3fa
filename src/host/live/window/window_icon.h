// The window's icon: the program's icon as the asset generator draws it (tools/icon.h), compiled
// in at kWindowIconWidth x kWindowIconHeight in RGBA.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace host {

extern const int kWindowIconWidth;
extern const int kWindowIconHeight;
extern const std::uint8_t WindowIcon[];

// Gives `window` the icon, for its title bar and the task bar. Without memory for it the window
// keeps the window system's default.
void SetWindowIcon(SDL_Window* window);

}  // namespace host
