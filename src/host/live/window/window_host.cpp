#include "host/live/window/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/common/render.h"
#include "host/common/terminal.h"
#include "host/live/frame_slot.h"
#include "host/live/presenter.h"
#include "host/live/sdl_audio.h"
#include "host/live/window/sharp_scaler.h"
#include "host/live/speaker_stream.h"
#include "intro/intro.h"

namespace host {

namespace {

constexpr int kPictureUnitWidth = 320;  // the 4:3 picture at scale 1
constexpr int kPictureUnitHeight = 240;
constexpr int kTitleBarAllowance = 32;
constexpr int kDefaultRefreshHz = 60;
constexpr int kIdleWaitMs = 250;  // a wake-up to look around when no event comes

// The window host's side of the machine: wakes the window's thread with an SDL event, after
// which it looks at what changed.
class WindowPresenter final : public Presenter {
 public:
  WindowPresenter(SpeakerStream& speaker, Uint32 wake_event)
      : Presenter(speaker), wake_event_(wake_event) {}

 private:
  void Wake() override {
    if (wake_event_ == static_cast<Uint32>(-1)) return;
    SDL_Event event{};
    event.type = wake_event_;
    SDL_PushEvent(&event);
  }

  const Uint32 wake_event_;
};

// The window and what draws into it. Two ways to the picture: with a graphics processor, the
// frame goes up as it is and the processor prescales it (nearest, whole factors, into a target
// texture) and scales that smoothly into the window; without one (no accelerated renderer, or
// OpenGL on a software rasteriser such as Mesa's llvmpipe under Xvfb), SharpScaler gives the
// same picture on the processor, straight into the window's surface.
class Window {
 public:
  ~Window() { Destroy(); }

  bool Create(const HostSettings& settings, std::string* error);
  void Destroy();
  void ToggleFullscreen();
  // A new picture: `image` through `dac`; Present shows it.
  void Upload(const IndexedImage& image, const std::uint8_t* dac);
  // Draws the last upload into the window and presents it; after `Expose`, all of it again.
  void Present();
  void Expose() { expose_ = true; }

  bool vsync() const { return vsync_; }
  std::chrono::nanoseconds refresh_period() const { return refresh_period_; }

 private:
  bool CreateRenderer();
  SDL_Texture* Ensure(SDL_Texture*& texture, PixelSize& size, PixelSize wanted, int access,
                      SDL_ScaleMode scale_mode);
  void PresentByRenderer();
  void PresentOnSurface();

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
};

// True when the renderer draws through OpenGL on a software rasteriser, which costs the
// processor far more than drawing the window's surface directly.
bool OnSoftwareRasterizer(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0 || SDL_GL_GetCurrentContext() == nullptr) {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (name == nullptr) return false;
  std::string_view text(name);
  for (std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (text.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

bool Window::CreateRenderer() {
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ != nullptr && OnSoftwareRasterizer(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (renderer_ != nullptr) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    targets_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
    return true;
  }
  // The window's surface through the window system itself, not through OpenGL again.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_GetWindowSurface(window_) != nullptr;
}

bool Window::Create(const HostSettings& settings, std::string* error) {
  SDL_Rect usable{};
  PixelSize usable_size;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) usable_size = {usable.w, usable.h};
  PixelSize size = StartingWindowSize(settings.scale, usable_size);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Made for OpenGL from the start, so that an OpenGL renderer need not make it again.
  window_ = SDL_CreateWindow("vorintro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                             size.height, flags | SDL_WINDOW_OPENGL);
  if (window_ == nullptr) {
    window_ = SDL_CreateWindow("vorintro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.width, size.height, flags);
  }
  if (window_ == nullptr || !CreateRenderer()) {
    *error = SDL_GetError();
    Destroy();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kPictureUnitWidth / 2, kPictureUnitHeight / 2);
  SDL_DisplayMode mode{};
  int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) {
    refresh_period_ = std::chrono::nanoseconds(1'000'000'000 / mode.refresh_rate);
  }
  if (settings.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  Present();
  return true;
}

void Window::Destroy() {
  for (SDL_Texture** texture : {&prescaled_, &source_}) {
    if (*texture != nullptr) SDL_DestroyTexture(*texture);
    *texture = nullptr;
  }
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  renderer_ = nullptr;
  window_ = nullptr;
  source_size_ = prescaled_size_ = surface_size_ = {};
  scaler_.reset();
}

void Window::ToggleFullscreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
}

SDL_Texture* Window::Ensure(SDL_Texture*& texture, PixelSize& size, PixelSize wanted, int access,
                            SDL_ScaleMode scale_mode) {
  if (texture != nullptr && size.width == wanted.width && size.height == wanted.height) {
    return texture;
  }
  if (texture != nullptr) SDL_DestroyTexture(texture);
  texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, access, wanted.width, wanted.height);
  size = texture != nullptr ? wanted : PixelSize{};
  if (texture != nullptr) SDL_SetTextureScaleMode(texture, scale_mode);
  dirty_ = true;
  return texture;
}

void Window::Upload(const IndexedImage& image, const std::uint8_t* dac) {
  if (image.width <= 0 || image.height <= 0) return;
  frame_size_ = {image.width, image.height};
  frame_.resize(image.pixels.size());
  IndicesToXrgb(image.pixels, dac, frame_.data());
  dirty_ = true;
}

void Window::Present() {
  if (renderer_ != nullptr) {
    PresentByRenderer();
  } else {
    PresentOnSurface();
  }
}

void Window::PresentByRenderer() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  PixelRect picture = LetterboxRect({width, height});
  SDL_Texture* source = nullptr;
  if (!frame_.empty() && picture.width > 0) {
    source = Ensure(source_, source_size_, frame_size_, SDL_TEXTUREACCESS_STREAMING,
                    SDL_ScaleModeNearest);
  }
  if (source != nullptr) {
    if (dirty_) SDL_UpdateTexture(source, nullptr, frame_.data(), frame_size_.width * 4);
    dirty_ = false;
    SDL_Texture* prescaled =
        targets_ ? Ensure(prescaled_, prescaled_size_,
                          PrescaleSize(frame_size_, {picture.width, picture.height}),
                          SDL_TEXTUREACCESS_TARGET, SDL_ScaleModeLinear)
                 : nullptr;
    if (prescaled != nullptr) {
      SDL_SetRenderTarget(renderer_, prescaled);
      SDL_RenderCopy(renderer_, source, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      source = prescaled;
    }
    SDL_Rect to{picture.x, picture.y, picture.width, picture.height};
    SDL_RenderCopy(renderer_, source, nullptr, &to);
  }
  SDL_RenderPresent(renderer_);
}

void Window::PresentOnSurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after a resize
  if (surface == nullptr) return;
  PixelRect picture = LetterboxRect({surface->w, surface->h});
  bool resized = surface->w != surface_size_.width || surface->h != surface_size_.height;
  bool full_update = expose_;  // the window system lost what it showed: send it all again
  expose_ = false;
  SDL_Rect update{0, 0, 0, 0};
  if (resized) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    surface_size_ = {surface->w, surface->h};
  }
  if (!frame_.empty() && picture.width > 0 && picture.height > 0) {
    if (!scaler_ || scaler_->src_width() != frame_size_.width ||
        scaler_->src_height() != frame_size_.height || scaler_->dst_width() != picture.width ||
        scaler_->dst_height() != picture.height) {
      scaler_ = std::make_unique<SharpScaler>(frame_size_.width, frame_size_.height, picture.width,
                                              picture.height);
      dirty_ = true;
    }
    if (dirty_ || resized) {
      bool locked = SDL_MUSTLOCK(surface) ? SDL_LockSurface(surface) == 0 : true;
      if (locked) {
        // Straight into the surface when it is 32-bit RGB; else through a buffer and SDL's
        // conversion, whole.
        bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                      surface->format->format == SDL_PIXELFORMAT_ARGB8888;
        auto* at = static_cast<std::uint8_t*>(surface->pixels) +
                   static_cast<std::ptrdiff_t>(picture.y) * surface->pitch +
                   picture.x * surface->format->BytesPerPixel;
        if (direct) {
          SharpScaler::Rows rows = scaler_->Scale(
              frame_.data(), reinterpret_cast<std::uint32_t*>(at), surface->pitch / 4, resized);
          if (!resized) {
            update = {picture.x, picture.y + rows.first, picture.width, rows.end - rows.first};
          }
        } else {
          converted_.resize(static_cast<std::size_t>(picture.width) * picture.height);
          scaler_->Scale(frame_.data(), converted_.data(), picture.width);
          SDL_ConvertPixels(picture.width, picture.height, SDL_PIXELFORMAT_RGB888,
                            converted_.data(), picture.width * 4, surface->format->format, at,
                            surface->pitch);
          full_update = true;
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        dirty_ = false;
      }
    }
  }
  if (update.h == 0 && !resized && !full_update) return;  // nothing new on the surface
  if (update.h > 0 && !resized && !full_update) {
    SDL_UpdateWindowSurfaceRects(window_, &update, 1);
    return;
  }
  SDL_UpdateWindowSurface(window_);
}

// The window's thread: events in, frames out, until the machine has finished.
class WindowLoop {
 public:
  WindowLoop(const HostSettings& settings, const Font& font, WindowPresenter& presenter,
             platform::Machine& machine, Uint32 wake_event)
      : settings_(settings),
        font_(font),
        presenter_(presenter),
        machine_(machine),
        wake_event_(wake_event) {}

  void Run();

 private:
  void Handle(const SDL_Event& event);
  void OpenWindow();
  // Takes the newest frame and presents it if it shows anything new (or `redraw_` is due).
  void PresentIfDue();
  int WaitMs() const;

  const HostSettings& settings_;
  const Font& font_;
  WindowPresenter& presenter_;
  platform::Machine& machine_;
  const Uint32 wake_event_;

  Window window_;
  bool window_open_ = false;
  bool window_failed_ = false;
  bool redraw_ = false;
  FrameCopy incoming_, shown_;  // the newest frame taken, the one on the screen
  IndexedImage indices_;
  std::chrono::steady_clock::time_point next_present_{};
};

void WindowLoop::Run() {
  while (!presenter_.finished()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, WaitMs()) != 0) {
      Handle(event);
      while (SDL_PollEvent(&event) != 0) Handle(event);
    }
    if (!window_open_ && presenter_.mode_switched()) OpenWindow();
    if (window_failed_) return;  // nothing to show or to read keys from: the caller waits
    if (window_open_) PresentIfDue();
  }
}

int WindowLoop::WaitMs() const {
  if (wake_event_ == static_cast<Uint32>(-1)) return 5;  // no wake-ups: look often
  if (!window_open_) return kIdleWaitMs;
  auto now = std::chrono::steady_clock::now();
  if (next_present_ > now) {
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(next_present_ - now).count();
    return static_cast<int>(std::clamp<std::int64_t>(ms, 1, kIdleWaitMs));
  }
  return kIdleWaitMs;
}

void WindowLoop::OpenWindow() {
  std::string error;
  if (!window_.Create(settings_, &error)) {
    std::fprintf(stderr, "vorintro: cannot open a window (%s); running without picture\n",
                 error.c_str());
    window_failed_ = true;
    return;
  }
  window_open_ = true;
  redraw_ = true;
}

void WindowLoop::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      machine_.RequestTerminate();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) machine_.RequestTerminate();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED && window_open_) window_.Expose();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        redraw_ = true;
      }
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      bool ctrl = (key.mod & KMOD_CTRL) != 0, alt = (key.mod & KMOD_ALT) != 0;
      if (event.key.repeat != 0) break;
      if (alt && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && window_open_) {
        window_.ToggleFullscreen();
        redraw_ = true;
      } else if (ctrl && (key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_PAUSE ||
                          (key.sym == SDLK_c && !alt))) {
        machine_.PressCtrlBreak();
      }
      break;
    }
    default:
      break;
  }
}

void WindowLoop::PresentIfDue() {
  auto now = std::chrono::steady_clock::now();
  if (now < next_present_) return;
  bool changed = false;
  if (presenter_.slot().Take(incoming_)) {
    platform::Frame frame = incoming_.view();
    if (shown_.empty() || !FramesLookAlike(frame, shown_.view())) {
      RenderIndices(frame, font_, indices_);
      window_.Upload(indices_, frame.dac);
      std::swap(incoming_, shown_);
      changed = true;
    }
  }
  if (!changed && !redraw_) return;
  window_.Present();
  redraw_ = false;
  // With vsync the present itself waits for the display; the timer keeps a renderer without
  // it (or whose vsync does not hold it back) from presenting faster than the display shows.
  auto period = window_.refresh_period();
  next_present_ = std::chrono::steady_clock::now() + (window_.vsync() ? period * 9 / 10 : period);
}

}  // namespace

PixelSize StartingWindowSize(int scale, PixelSize usable) {
  scale = std::clamp(scale, 1, kMaxWindowScale);
  if (usable.width <= 0 || usable.height <= 0) {
    return {kPictureUnitWidth * scale, kPictureUnitHeight * scale};
  }
  int room_width = usable.width;
  int room_height = std::max(1, usable.height - kTitleBarAllowance);
  while (scale > 1 &&
         (kPictureUnitWidth * scale > room_width || kPictureUnitHeight * scale > room_height)) {
    --scale;
  }
  if (kPictureUnitWidth * scale <= room_width && kPictureUnitHeight * scale <= room_height) {
    return {kPictureUnitWidth * scale, kPictureUnitHeight * scale};
  }
  PixelRect fit = LetterboxRect({room_width, room_height});
  return {std::max(1, fit.width), std::max(1, fit.height)};
}

PixelRect LetterboxRect(PixelSize output) {
  if (output.width <= 0 || output.height <= 0) return {};
  int width = output.width, height = output.height;
  if (width * 3 <= height * 4) {
    height = std::max(1, (width * 3 + 2) / 4);  // narrower than 4:3: bars above and below
  } else {
    width = std::max(1, (height * 4 + 1) / 3);  // wider: bars at the sides
  }
  return {(output.width - width) / 2, (output.height - height) / 2, width, height};
}

PixelSize PrescaleSize(PixelSize source, PixelSize picture) {
  auto factor = [](int from, int to) {
    if (from <= 0) return 1;
    return std::max(1, (to + from - 1) / from);
  };
  return {source.width * factor(source.width, picture.width),
          source.height * factor(source.height, picture.height)};
}

int RunWindowHost(const HostSettings& settings, const platform::MachineConfig& config,
                  const Font& font) {
  SpeakerStream speaker(settings.audio == AudioMode::kFiltered);
  PublishingPacer pacer;
  SdlAudio audio;
  if (settings.audio != AudioMode::kOff) audio.OpenOrPlaySilent(speaker, pacer);
  Uint32 wake_event = SDL_RegisterEvents(1);
  WindowPresenter presenter(speaker, wake_event);
  IntroThread intro(presenter, pacer, config);
  WindowLoop loop(settings, font, presenter, intro.machine(), wake_event);
  loop.Run();
  return intro.Join();  // the loop's window, then the audio, close on the way out
}

}  // namespace host
