/*
 * Records SDL window events through a watch registered for the object's lifetime. The callback
 * stores ids in atomics, so WaitForWindow can poll them every 5 ms while another thread pumps
 * events.
 */
#include "host/live/window/window_watch.h"

#include <SDL_syswm.h>

#include <thread>

namespace vorintro_testing {

WindowWatch::WindowWatch() {
  SDL_AddEventWatch(&WindowWatch::OnEvent, this);
}

WindowWatch::~WindowWatch() {
  SDL_DelEventWatch(&WindowWatch::OnEvent, this);
}

void WindowWatch::Reset() {
  sdl_id_.store(0);
  x_window_.store(0);
}

bool WindowWatch::WaitForWindow(std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (x_window_.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return x_window_.load() != 0;
}

int WindowWatch::OnEvent(void* self, SDL_Event* event) {
  auto* watch = static_cast<WindowWatch*>(self);
  if (event->type != SDL_WINDOWEVENT) return 0;
  watch->sdl_id_.store(event->window.windowID);  // any sign of a window counts as one
  // The first X window found is kept until Reset; a failed lookup leaves 0, so the next exposure
  // tries again.
  if (event->window.event != SDL_WINDOWEVENT_EXPOSED || watch->x_window_.load() != 0) return 0;
  SDL_Window* window = SDL_GetWindowFromID(event->window.windowID);
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo checks this version, so it must be filled in first.
  SDL_VERSION(&info.version);
  if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE) {
    watch->x_window_.store(info.info.x11.window);
  }
  return 0;
}

}  // namespace vorintro_testing
