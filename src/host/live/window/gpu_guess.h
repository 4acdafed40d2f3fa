// Whether the window should try OpenGL at all, decided before the window is made. An X server
// that offers no direct rendering (no DRI2 or DRI3, and not NVIDIA's own GLX) gives OpenGL only
// through Mesa's software rasteriser, which the window would load (some 25 MB of it, and a
// compiler), set up, find to be software and put aside (Window::CreateRenderer): tens of
// milliseconds before the first picture, for nothing. Such a server (Xvfb, a remote display)
// gets the window's surface from the start.
#pragma once

#include <functional>
#include <string_view>

namespace host {

// The X server's extensions that promise OpenGL drawn by a graphics processor.
bool ExtensionsOfferDirectRendering(const std::function<bool(std::string_view)>& has_extension);

// For SDL's current video driver: false only on X11 when the server has none of those
// extensions (asked over a connection of its own, before SDL's window exists).
bool WorthTryingOpenGl();

}  // namespace host
