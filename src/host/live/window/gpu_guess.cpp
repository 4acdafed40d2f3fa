/*
 * Decides from the driver's name and the X server's extension list alone: WorthTryingOpenGl opens
 * a short-lived connection and hands a query on it to ExtensionsOfferDirectRendering, which stops
 * at the first name found.
 */
#include "host/live/window/gpu_guess.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstring>
#include <string>

namespace host {

bool ExtensionsOfferDirectRendering(const std::function<bool(std::string_view)>& has_extension) {
  for (std::string_view name : {"DRI3", "DRI2", "NV-GLX"}) {
    if (has_extension(name)) return true;
  }
  return false;
}

bool WorthTryingOpenGl() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return true;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return true;  // SDL's own connection will say what is wrong
  bool worth = ExtensionsOfferDirectRendering([display](std::string_view name) {
    int opcode = 0, event = 0, error = 0;
    // XQueryExtension needs a terminated string, which a string_view does not promise, hence the
    // copy.
    return XQueryExtension(display, std::string(name).c_str(), &opcode, &event, &error) != 0;
  });
  XCloseDisplay(display);
  return worth;
}

}  // namespace host
