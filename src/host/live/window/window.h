// The SDL window and what draws into it, for the window host's loop (window_host.cpp).
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/common/crt_look.h"
#include "host/common/geometry.h"
#include "host/common/render.h"
#include "host/live/host_select.h"
#include "host/live/window/gl_view.h"
#include "host/live/window/sharp_scaler.h"

namespace host {

// The 4:3 picture at scale 1.
inline constexpr int kPictureUnitWidth = 320;
inline constexpr int kPictureUnitHeight = 240;
// The refresh period assumed where the display does not tell its own.
inline constexpr int kDefaultRefreshHz = 60;

// The window's first size: `scale` times 320 x 240, at the largest whole scale up to that which
// fits `usable` (the display's usable area, less room for a title bar); on a screen too small
// even for scale 1, the largest 4:3 size that fits. A `usable` of 0 x 0 (unknown) fits all.
// Scale kDisplayWindowScale takes the largest whole scale that fits in 90 % of `usable` (2560 x
// 1920 on 3840 x 2160, 960 x 720 on 1280 x 1024), and 3 on a display that does not say.
PixelSize StartingWindowSize(int scale, PixelSize usable);

// The window and what draws into it. Two ways to the picture: with a graphics processor, the
// frame goes up as it is and the processor prescales it (nearest, whole factors, into a target
// texture) and scales that smoothly into the window; without one (no accelerated renderer, or
// OpenGL on a software rasteriser such as Mesa's llvmpipe under Xvfb), SharpScaler gives the
// same picture on the processor, straight into the window's surface. The CRT look has a third:
// an OpenGL context of the window's own drawing through the look's shader (GlView), in place
// of the other two while that look is on; where no context can be made, the window says so in
// one line and keeps the sharp look.
class Window {
 public:
  ~Window() { Destroy(); }

  // Makes the window; it shows nothing of its own until the first Present.
  bool Create(const HostSettings& settings, std::string* error);
  void Destroy();
  // Forgets the window without a call to SDL: for a window the X server has taken away, where
  // SDL would wait for its unmapping for ever, or end the process on the server's error.
  void Abandon() {
    if (gl_) gl_->Abandon();
    gl_.reset();
    window_ = nullptr;
    renderer_ = nullptr;
    source_ = prescaled_ = nullptr;
  }
  void ToggleFullscreen();
  // The title bar's text (UTF-8).
  void SetTitle(const std::string& title);
  // Shows the mouse pointer, or hides it.
  void ShowPointer(bool shown);
  // Shows the picture in `look` from the next Present on (the sharp look where the CRT look's
  // OpenGL context cannot be made, said in one line on standard error).
  void SetLook(Look look);
  void ToggleLook() { SetLook(look() == Look::kCrt ? Look::kSharp : Look::kCrt); }
  Look look() const { return gl_ ? Look::kCrt : Look::kSharp; }
  // A new picture: `image` through `dac`; Present shows it.
  void Upload(const IndexedImage& image, const std::uint8_t* dac);
  // Draws the last upload into the window and presents it; after `Expose`, all of it again.
  void Present();
  void Expose() { expose_ = true; }

  bool vsync() const { return gl_ ? gl_->vsync() : vsync_; }
  SDL_Window* sdl_window() const { return window_; }
  std::chrono::nanoseconds refresh_period() const { return refresh_period_; }

 private:
  bool CreateRenderer(bool accelerated);
  void DestroyRenderer();
  SDL_Texture* Ensure(SDL_Texture*& texture, PixelSize& size, PixelSize wanted, int access,
                      SDL_ScaleMode scale_mode);
  void PresentByRenderer();
  void PresentOnSurface();
  // A new scaler, and the picture to draw again, when the frame's or the picture's size changed.
  void EnsureScaler(const PixelRect& picture);
  SharpScaler::Rows DrawOnSurface(SDL_Surface* surface, const PixelRect& picture, bool direct,
                                  bool all_rows);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // null: the window's surface is drawn on directly
  SDL_Texture* source_ = nullptr;     // the frame as it is
  SDL_Texture* prescaled_ = nullptr;  // its whole-factor prescale
  PixelSize source_size_, prescaled_size_;
  bool vsync_ = false;
  bool targets_ = false;
  bool dirty_ = false;   // an upload not yet drawn
  bool expose_ = false;  // the window needs all of its surface sent again
  std::unique_ptr<SharpScaler> scaler_;
  PixelSize surface_size_;
  std::vector<std::uint32_t> converted_;  // a scaled picture for a surface of another format
  std::chrono::nanoseconds refresh_period_{1'000'000'000 / kDefaultRefreshHz};
  PixelSize frame_size_;
  std::vector<std::uint32_t> frame_;  // the last upload as 0x00RRGGBB
  // The CRT look's drawing, while it is on; the last upload as indices and DAC, for it.
  std::unique_ptr<GlView> gl_;
  bool accelerated_ = false;  // whether SDL's renderer is worth trying (gpu_guess.h)
  IndexedImage indices_;
  std::array<std::uint8_t, platform::kDacBytes> dac_{};
};

}  // namespace host
