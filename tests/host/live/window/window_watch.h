// Sees the windows SDL shows in this process, from the thread that pumps its events: whether
// one was shown (exposed), and its X window (for screenshots and keys from outside).
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>

namespace vorintro_testing {

class WindowWatch {
 public:
  // Needs SDL's events running (any subsystem initialised).
  WindowWatch();
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // Forgets the last window, for the next run.
  void Reset();
  // Whether SDL reported any window at all.
  bool seen() const { return sdl_id_.load() != 0; }
  Uint32 sdl_id() const { return sdl_id_.load(); }
  // The X window of the first window shown, or 0.
  unsigned long x_window() const { return x_window_.load(); }
  // Waits (up to `timeout`) for a window to be shown; false if none was.
  bool WaitForWindow(std::chrono::milliseconds timeout) const;

 private:
  static int OnEvent(void* self, SDL_Event* event);

  std::atomic<Uint32> sdl_id_{0};
  std::atomic<unsigned long> x_window_{0};
};

}  // namespace vorintro_testing
