/*
 * Draws an indexed picture through a shader, on OpenGL 3.3 core or, failing that, OpenGL ES 3.0.
 * Create makes a context and has Build load the functions, link the program and set up two
 * textures, one for colour indices and one for the palette. Upload fills those textures and
 * remembers the picture's size; Present letterboxes the last upload into the window and swaps.
 * Both make the view's context current first, and the destructor frees whatever Build got as far
 * as making.
 */
#include "host/live/window/gl_view.h"

// The functions are looked up through SDL (SDL_GL_GetProcAddress), not linked: the types only.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <array>
#include <string_view>

#include "host/common/crt_look.h"
#include "host/common/geometry.h"

namespace host {

// The OpenGL functions the view calls, which OpenGL 3.3 core and OpenGL ES 3.0 share.
struct GlView::Functions {
// The one list behind both the members and Load, so a function added here is declared and looked
// up together. The second name is the upper-case part of the pointer type: Clear, CLEAR gives
// PFNGLCLEARPROC.
#define VORINTRO_GL_FUNCTIONS(X)            \
  X(ActiveTexture, ACTIVETEXTURE)           \
  X(AttachShader, ATTACHSHADER)             \
  X(BindTexture, BINDTEXTURE)               \
  X(BindVertexArray, BINDVERTEXARRAY)       \
  X(Clear, CLEAR)                           \
  X(ClearColor, CLEARCOLOR)                 \
  X(CompileShader, COMPILESHADER)           \
  X(CreateProgram, CREATEPROGRAM)           \
  X(CreateShader, CREATESHADER)             \
  X(DeleteProgram, DELETEPROGRAM)           \
  X(DeleteShader, DELETESHADER)             \
  X(DeleteTextures, DELETETEXTURES)         \
  X(DeleteVertexArrays, DELETEVERTEXARRAYS) \
  X(DrawArrays, DRAWARRAYS)                 \
  X(GenTextures, GENTEXTURES)               \
  X(GenVertexArrays, GENVERTEXARRAYS)       \
  X(GetProgramInfoLog, GETPROGRAMINFOLOG)   \
  X(GetProgramiv, GETPROGRAMIV)             \
  X(GetShaderInfoLog, GETSHADERINFOLOG)     \
  X(GetShaderiv, GETSHADERIV)               \
  X(GetUniformLocation, GETUNIFORMLOCATION) \
  X(LinkProgram, LINKPROGRAM)               \
  X(PixelStorei, PIXELSTOREI)               \
  X(ShaderSource, SHADERSOURCE)             \
  X(TexImage2D, TEXIMAGE2D)                 \
  X(TexParameteri, TEXPARAMETERI)           \
  X(TexSubImage2D, TEXSUBIMAGE2D)           \
  X(Uniform1i, UNIFORM1I)                   \
  X(Uniform2i, UNIFORM2I)                   \
  X(Uniform4f, UNIFORM4F)                   \
  X(UseProgram, USEPROGRAM)                 \
  X(Viewport, VIEWPORT)
// The pointers start out null, which lets the destructor tell whether loading got anywhere.
#define VORINTRO_GL_MEMBER(name, upper) PFNGL##upper##PROC name = nullptr;
  VORINTRO_GL_FUNCTIONS(VORINTRO_GL_MEMBER)
#undef VORINTRO_GL_MEMBER

  // False, naming the first, when one is missing.
  bool Load(std::string* missing) {
// The return sits in the expansion, so it leaves Load itself at the first function not found;
// those after it in the list stay null.
#define VORINTRO_GL_LOAD(name, upper)                                             \
  name = reinterpret_cast<PFNGL##upper##PROC>(SDL_GL_GetProcAddress("gl" #name)); \
  if (name == nullptr) {                                                          \
    *missing = "gl" #name;                                                        \
    return false;                                                                 \
  }
    VORINTRO_GL_FUNCTIONS(VORINTRO_GL_LOAD)
#undef VORINTRO_GL_LOAD
    return true;
  }
#undef VORINTRO_GL_FUNCTIONS
};

namespace {

// A triangle that covers the viewport, from the vertex numbers alone.
constexpr std::string_view kVertexShader = R"(
void main() {
  vec2 at = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  gl_Position = vec4(at, 0.0, 1.0);
}
)";

constexpr std::string_view kDesktopFirstLines = "#version 330 core\n";
// Build puts these lines in front of each shader body, because the version directive has to come
// first. ES fragment shaders have no default precision for floats or for usampler2D, so it is
// declared here.
constexpr std::string_view kEsFirstLines =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n"
    "precision highp usampler2D;\n";

struct ContextKind {
  int profile, major, minor;
  bool es;
};
// Tried in this order: ES is used only when the desktop context cannot be made or its Build fails.
constexpr ContextKind kContextKinds[] = {{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, false},
                                         {SDL_GL_CONTEXT_PROFILE_ES, 3, 0, true}};

}  // namespace

// Takes over the context, which the destructor deletes; the window is only borrowed.
GlView::GlView(SDL_Window* window, SDL_GLContext context)
    : window_(window), context_(context), gl_(std::make_unique<Functions>()) {}

// Returns a view that is ready for Upload, or null with the reasons of both attempts in `why`,
// joined by "; ". `why` is left alone on success.
std::unique_ptr<GlView> GlView::Create(SDL_Window* window, std::string* why) {
  std::string reasons;
  for (const ContextKind& kind : kContextKinds) {
    // Attributes apply to the next context created, so they are set before SDL_GL_CreateContext,
    // starting from the defaults rather than from what was set earlier.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kind.profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kind.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kind.minor);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    SDL_GL_ResetAttributes();  // for SDL's own renderer, should the window go back to it
    std::string reason;
    if (context == nullptr) {
      reason = SDL_GetError();
    } else {
      // From here the view owns the context: if Build fails, the view dies at the end of this
      // block and takes the context with it before the next kind is tried.
      std::unique_ptr<GlView> view(new GlView(window, context));
      if (view->Build(kind.es, &reason)) return view;
    }
    if (!reasons.empty()) reasons += "; ";
    reasons += std::string(kind.es ? "OpenGL ES 3.0: " : "OpenGL 3.3: ") + reason;
  }
  *why = reasons;
  return nullptr;
}

GlView::~GlView() {
  if (context_ == nullptr) return;
  // The delete calls act on the current context, which need not be this one.
  SDL_GL_MakeCurrent(window_, context_);
  // Null means that Build stopped before or early in Load, when no GL object existed yet.
  if (gl_->DeleteProgram != nullptr) {
    if (program_ != 0) gl_->DeleteProgram(program_);
    if (vertex_array_ != 0) gl_->DeleteVertexArrays(1, &vertex_array_);
    for (unsigned int texture : {indices_, palette_}) {
      if (texture != 0) gl_->DeleteTextures(1, &texture);
    }
  }
  SDL_GL_MakeCurrent(window_, nullptr);
  SDL_GL_DeleteContext(context_);
}

// Leaves the program, textures and context to the destructor when it fails, and frees by itself
// only the shaders, which no member holds.
bool GlView::Build(bool es, std::string* why) {
  if (SDL_GL_MakeCurrent(window_, context_) != 0) {
    *why = SDL_GetError();
    return false;
  }
  // Load has put the function's name into `why`, so the message reads, for instance, "glClear is
  // missing".
  if (!gl_->Load(why)) {
    *why += " is missing";
    return false;
  }
  std::string_view first = es ? kEsFirstLines : kDesktopFirstLines;
  // Gives back the shader, or 0 with the compiler's log in `why`; 0 is never a valid shader name.
  auto compile = [&](GLenum type, std::string_view body) -> GLuint {
    std::string text = std::string(first) + std::string(body);
    const char* source = text.c_str();
    GLuint shader = gl_->CreateShader(type);
    gl_->ShaderSource(shader, 1, &source, nullptr);
    gl_->CompileShader(shader);
    GLint ok = 0;
    gl_->GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
      std::array<char, 1024> log{};
      gl_->GetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
      *why = std::string("the shader does not compile: ") + log.data();
      while (!why->empty() && (why->back() == '\n' || why->back() == '\0')) why->pop_back();
      gl_->DeleteShader(shader);
      return 0;
    }
    return shader;
  };
  GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
  // Skipped after a failed vertex shader, so that the first error stays in `why`.
  GLuint fragment = vertex != 0 ? compile(GL_FRAGMENT_SHADER, CrtShaderSource()) : 0;
  if (fragment == 0) {
    if (vertex != 0) gl_->DeleteShader(vertex);
    return false;
  }
  program_ = gl_->CreateProgram();
  gl_->AttachShader(program_, vertex);
  gl_->AttachShader(program_, fragment);
  gl_->LinkProgram(program_);
  // The linked program needs them no longer; while attached they are only marked, and go when the
  // program is deleted.
  gl_->DeleteShader(vertex);
  gl_->DeleteShader(fragment);
  GLint linked = 0;
  gl_->GetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (linked == 0) {
    std::array<char, 1024> log{};
    gl_->GetProgramInfoLog(program_, static_cast<GLsizei>(log.size()), nullptr, log.data());
    *why = std::string("the shader does not link: ") + log.data();
    return false;
  }
  gl_->UseProgram(program_);
  // A sampler uniform holds a texture unit's number, not a texture: indices on unit 0, palette on
  // unit 1, as Upload and Present bind them. Uniform calls act on the program in use, hence
  // UseProgram first.
  gl_->Uniform1i(gl_->GetUniformLocation(program_, "u_indices"), 0);
  gl_->Uniform1i(gl_->GetUniformLocation(program_, "u_palette"), 1);
  // It stays empty, but a core profile does not draw without a vertex array bound.
  gl_->GenVertexArrays(1, &vertex_array_);
  gl_->GenTextures(1, &indices_);
  gl_->GenTextures(1, &palette_);
  for (GLuint texture : {indices_, palette_}) {
    gl_->BindTexture(GL_TEXTURE_2D, texture);
    // Integer textures cannot be filtered linearly, and the default minifying filter expects
    // mipmaps, which these textures lack. Blending neighbouring indices would mean nothing anyway.
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // The index rows are packed bytes; with the default alignment of 4, a width that is no multiple
  // of 4 would be read skewed.
  gl_->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // A refused swap interval is no failure; it is only recorded.
  vsync_ = SDL_GL_SetSwapInterval(1) == 0;
  return true;
}

// Draws nothing itself. With an empty image or no palette it returns early, and Present goes on
// showing the picture before.
void GlView::Upload(const IndexedImage& image, const std::uint8_t* dac, int lines_per_row) {
  if (image.width <= 0 || image.height <= 0 || dac == nullptr) return;
  SDL_GL_MakeCurrent(window_, context_);
  gl_->ActiveTexture(GL_TEXTURE0);
  gl_->BindTexture(GL_TEXTURE_2D, indices_);
  // Storage is allocated anew only when the size changes; otherwise the pixels are overwritten in
  // place. GL_R8UI with GL_RED_INTEGER hands the shader the index as a whole number instead of
  // scaling it to 0-1.
  if (image.width != source_width_ || image.height != source_height_) {
    gl_->TexImage2D(GL_TEXTURE_2D, 0, GL_R8UI, image.width, image.height, 0, GL_RED_INTEGER,
                    GL_UNSIGNED_BYTE, image.pixels.data());
    source_width_ = image.width;
    source_height_ = image.height;
  } else {
    gl_->TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RED_INTEGER,
                       GL_UNSIGNED_BYTE, image.pixels.data());
  }
  // The sharp picture's codes, which the shader takes to light.
  std::array<std::uint8_t, 4 * platform::kDacEntries> colours{};
  for (int i = 0; i < platform::kDacEntries; ++i) {
    // Three bytes per entry become four: the red of entry 2 moves from dac[6] to colours[8].
    for (int c = 0; c < 3; ++c) colours[4 * i + c] = Dac6To8(dac[3 * i + c]);
    colours[4 * i + 3] = 255;
  }
  gl_->ActiveTexture(GL_TEXTURE1);
  gl_->BindTexture(GL_TEXTURE_2D, palette_);
  gl_->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, platform::kDacEntries, 1, 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, colours.data());
  lines_per_row_ = lines_per_row;
  have_picture_ = true;
}

// Can be called again without a new Upload, as after a resize; before the first one it shows plain
// black.
void GlView::Present() {
  SDL_GL_MakeCurrent(window_, context_);
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window_, &width, &height);
  gl_->Viewport(0, 0, width, height);
  gl_->ClearColor(0, 0, 0, 1);
  // Clears the whole window, which leaves the bars around the picture black.
  gl_->Clear(GL_COLOR_BUFFER_BIT);
  PixelRect picture = LetterboxRect({width, height});
  if (have_picture_ && picture.width > 0 && picture.height > 0) {
    // In a window 600 high, a picture at y 40 and 500 high has its bottom at 600 - 40 - 500 = 60.
    int bottom = height - picture.y - picture.height;  // OpenGL counts rows from the bottom
    gl_->Viewport(picture.x, bottom, picture.width, picture.height);
    gl_->UseProgram(program_);
    gl_->ActiveTexture(GL_TEXTURE0);
    gl_->BindTexture(GL_TEXTURE_2D, indices_);
    gl_->ActiveTexture(GL_TEXTURE1);
    gl_->BindTexture(GL_TEXTURE_2D, palette_);
    gl_->Uniform2i(gl_->GetUniformLocation(program_, "u_source"), source_width_, source_height_);
    gl_->Uniform1i(gl_->GetUniformLocation(program_, "u_lines_per_row"), lines_per_row_);
    // The rectangle is given in window pixels counted from the bottom, the same one the viewport
    // was set to.
    gl_->Uniform4f(gl_->GetUniformLocation(program_, "u_picture"), static_cast<float>(picture.x),
                   static_cast<float>(bottom), static_cast<float>(picture.width),
                   static_cast<float>(picture.height));
    gl_->BindVertexArray(vertex_array_);
    // No vertex buffer is needed: numbers 0, 1 and 2 become the corners (-1, -1), (3, -1) and (-1,
    // 3), and what lies beyond the viewport is clipped.
    gl_->DrawArrays(GL_TRIANGLES, 0, 3);
  }
  SDL_GL_SwapWindow(window_);
}

}  // namespace host
