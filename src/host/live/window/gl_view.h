// The window's OpenGL path for the CRT look: an OpenGL context on the SDL window that draws the
// frame as a texture of palette indices and a palette through the look's shader
// (host/common/crt_look.glsl), letterboxed on black. OpenGL 3.3 core where the driver has it,
// else OpenGL ES 3.0; both run the same shader text behind their own first lines.
//
// All of it on the window's thread, the one that owns SDL's video.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/common/render.h"

namespace host {

class GlView {
 public:
  // A context on `window` (made with SDL_WINDOW_OPENGL) and the shader built in it; null, with
  // the reason, where either cannot be had. The window must outlive the view.
  static std::unique_ptr<GlView> Create(SDL_Window* window, std::string* why);
  ~GlView();
  GlView(const GlView&) = delete;
  GlView& operator=(const GlView&) = delete;

  // A new picture: `image`'s indices through `dac`, `lines_per_row` beam lines a row
  // (BeamLinesPerRow); Present draws it.
  void Upload(const IndexedImage& image, const std::uint8_t* dac, int lines_per_row);
  // Draws the last upload into the window and swaps: at the display's vertical sync where the
  // driver keeps it.
  void Present();
  // Forgets the context without a call to SDL or OpenGL, for a window the X server took away.
  void Abandon() { context_ = nullptr; }

  bool vsync() const { return vsync_; }

  struct Functions;

 private:
  GlView(SDL_Window* window, SDL_GLContext context);
  bool Build(bool es, std::string* why);

  SDL_Window* window_;
  SDL_GLContext context_;
  std::unique_ptr<Functions> gl_;
  bool vsync_ = false;
  unsigned int program_ = 0, vertex_array_ = 0, indices_ = 0, palette_ = 0;
  int source_width_ = 0, source_height_ = 0, lines_per_row_ = 1;
  bool have_picture_ = false;
};

}  // namespace host
