#include "host/live/window/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>

#include "host/live/window/gpu_guess.h"
#include "host/live/window/surface_plan.h"
#include "host/live/window/window_icon.h"
#include "host/live/window/x_connection.h"

namespace host {

namespace {

constexpr int kTitleBarAllowance = 32;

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

// The beam lines a row of `image` takes: only RenderIndices's mode-13h image is 200 rows high.
int LinesPerRow(const IndexedImage& image) {
  return BeamLinesPerRow(image.height == platform::kGraphicsHeight ? platform::kModeGraphics
                                                                   : platform::kModeText);
}

}  // namespace

PixelSize StartingWindowSize(int scale, PixelSize usable) {
  if (scale == kDisplayWindowScale) {
    constexpr int kUnknownDisplayScale = 3;
    scale = kUnknownDisplayScale;
    if (usable.width > 0 && usable.height > 0) {
      scale = std::min(usable.width * 9 / 10 / kPictureUnitWidth,
                       usable.height * 9 / 10 / kPictureUnitHeight);
    }
  }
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

bool Window::CreateRenderer(bool accelerated) {
  if (accelerated) {
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  }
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
  // Made for OpenGL from the start, so that an OpenGL renderer need not make it again; where
  // OpenGL could only be software, not at all (gpu_guess.h), unless the CRT look is to draw
  // through it from the start.
  accelerated_ = WorthTryingOpenGl();
  bool open_gl = accelerated_ || settings.look == Look::kCrt;
  if (open_gl) {
    window_ = SDL_CreateWindow("vorintro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.width, size.height, flags | SDL_WINDOW_OPENGL);
  }
  if (window_ == nullptr) {
    window_ = SDL_CreateWindow("vorintro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.width, size.height, flags);
  }
  // From here on a lost X connection must not end the process (x_connection.h).
  if (window_ != nullptr) KeepAliveWithoutX(window_);
  if (window_ == nullptr || !CreateRenderer(accelerated_)) {
    *error = SDL_GetError();
    if (XConnectionLost()) {
      Abandon();  // SDL would wait for the dead server
    } else {
      Destroy();
    }
    return false;
  }
  SetWindowIcon(window_);
  SDL_SetWindowMinimumSize(window_, kPictureUnitWidth / 2, kPictureUnitHeight / 2);
  SDL_DisplayMode mode{};
  int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) {
    refresh_period_ = std::chrono::nanoseconds(1'000'000'000 / mode.refresh_rate);
  }
  if (settings.look == Look::kCrt) SetLook(Look::kCrt);
  return true;  // nothing drawn yet: the caller presents its first picture at once
}

void Window::DestroyRenderer() {
  for (SDL_Texture** texture : {&prescaled_, &source_}) {
    if (*texture != nullptr) SDL_DestroyTexture(*texture);
    *texture = nullptr;
  }
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  source_size_ = prescaled_size_ = {};
}

void Window::Destroy() {
  gl_.reset();
  DestroyRenderer();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
  surface_size_ = {};
  scaler_.reset();
}

// The CRT look takes the window from SDL's renderer (whose own OpenGL context would be another
// on the same window) and gives it back.
void Window::SetLook(Look look) {
  if (window_ == nullptr || look == this->look()) return;
  if (look == Look::kSharp) {
    gl_.reset();
    CreateRenderer(accelerated_);
  } else if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL) == 0) {
    // A display whose OpenGL is software only gets a window without it (gpu_guess.h).
    std::fprintf(stderr,
                 "vorintro: this display's OpenGL is software only, and the window was made "
                 "without it; --look crt starts in the CRT look\n");
    return;
  } else {
    DestroyRenderer();
    std::string why;
    gl_ = GlView::Create(window_, &why);
    if (!gl_) {
      std::fprintf(stderr, "vorintro: no OpenGL for the CRT look (%s); showing the sharp look\n",
                   why.c_str());
      CreateRenderer(accelerated_);
    } else if (!indices_.pixels.empty()) {
      gl_->Upload(indices_, dac_.data(), LinesPerRow(indices_));
    }
  }
  // Whichever draws now draws all of the window.
  surface_size_ = {};
  dirty_ = true;
  expose_ = true;
}

void Window::ToggleFullscreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::SetTitle(const std::string& title) {
  if (window_ != nullptr) SDL_SetWindowTitle(window_, title.c_str());
}

void Window::ShowPointer(bool shown) {
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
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
  // Under the same colours, only the rows whose indices changed are converted again (a new
  // picture of the credits changes a few character rows of the 400).
  const bool same_colours =
      frame_size_.width == image.width && frame_size_.height == image.height &&
      frame_.size() == image.pixels.size() && indices_.pixels.size() == image.pixels.size() &&
      std::equal(dac, dac + platform::kDacBytes, dac_.begin());
  if (same_colours) {
    // Each run of changed rows in one conversion (which works out the colours once).
    const std::size_t width = static_cast<std::size_t>(image.width), size = image.pixels.size();
    auto same = [&](std::size_t at) {
      return std::equal(image.pixels.begin() + static_cast<std::ptrdiff_t>(at),
                        image.pixels.begin() + static_cast<std::ptrdiff_t>(at + width),
                        indices_.pixels.begin() + static_cast<std::ptrdiff_t>(at));
    };
    for (std::size_t at = 0; at < size;) {
      if (same(at)) {
        at += width;
        continue;
      }
      std::size_t end = at + width;
      while (end < size && !same(end)) end += width;
      IndicesToXrgb(std::span(image.pixels).subspan(at, end - at), dac, frame_.data() + at);
      at = end;
    }
  } else {
    frame_size_ = {image.width, image.height};
    frame_.resize(image.pixels.size());
    IndicesToXrgb(image.pixels, dac, frame_.data());
  }
  indices_ = image;
  std::copy(dac, dac + platform::kDacBytes, dac_.begin());
  if (gl_) {
    gl_->Upload(image, dac, LinesPerRow(image));
  }
  dirty_ = true;
}

void Window::Present() {
  if (gl_) {
    gl_->Present();
  } else if (renderer_ != nullptr) {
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
  const PixelRect picture = LetterboxRect({surface->w, surface->h});
  SurfaceChanges changes;
  changes.resized = surface->w != surface_size_.width || surface->h != surface_size_.height;
  changes.exposed = std::exchange(expose_, false);
  changes.picture = !frame_.empty() && picture.width > 0 && picture.height > 0;
  if (changes.picture) EnsureScaler(picture);
  changes.changed = dirty_;
  changes.direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                   surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  SurfacePlan plan = PlanSurfacePresent(changes);

  if (plan.clear) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    surface_size_ = {surface->w, surface->h};
  }
  SharpScaler::Rows rows{0, 0};
  if (plan.draw) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
      changes.picture = false;  // not drawn this time: the picture stays to draw
      plan = PlanSurfacePresent(changes);
    } else {
      rows = DrawOnSurface(surface, picture, changes.direct, plan.all_rows);
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
      dirty_ = false;
    }
  }

  if (plan.update == SurfaceUpdate::kWhole) {
    SDL_UpdateWindowSurface(window_);
  } else if (plan.update == SurfaceUpdate::kRows && rows.end > rows.first) {
    SDL_Rect update{picture.x, picture.y + rows.first, picture.width, rows.end - rows.first};
    SDL_UpdateWindowSurfaceRects(window_, &update, 1);
  }
}

void Window::EnsureScaler(const PixelRect& picture) {
  if (scaler_ && scaler_->src_width() == frame_size_.width &&
      scaler_->src_height() == frame_size_.height && scaler_->dst_width() == picture.width &&
      scaler_->dst_height() == picture.height) {
    return;
  }
  scaler_ = std::make_unique<SharpScaler>(frame_size_.width, frame_size_.height, picture.width,
                                          picture.height);
  dirty_ = true;  // all of it to draw again at the new scale
}

// Straight into the surface when it is 32-bit RGB (only the rows that changed, unless
// `all_rows`); else through a buffer and SDL's conversion, whole.
SharpScaler::Rows Window::DrawOnSurface(SDL_Surface* surface, const PixelRect& picture, bool direct,
                                        bool all_rows) {
  auto* at = static_cast<std::uint8_t*>(surface->pixels) +
             static_cast<std::ptrdiff_t>(picture.y) * surface->pitch +
             picture.x * surface->format->BytesPerPixel;
  if (direct) {
    return scaler_->Scale(frame_.data(), reinterpret_cast<std::uint32_t*>(at), surface->pitch / 4,
                          all_rows);
  }
  converted_.resize(static_cast<std::size_t>(picture.width) * picture.height);
  scaler_->Scale(frame_.data(), converted_.data(), picture.width);
  SDL_ConvertPixels(picture.width, picture.height, SDL_PIXELFORMAT_RGB888, converted_.data(),
                    picture.width * 4, surface->format->format, at, surface->pitch);
  return {0, picture.height};
}

}  // namespace host
