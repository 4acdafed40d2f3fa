// The program's icon, drawn from the logo: the O standing on the horizon above its reflection,
// the horizon running across a black tile with rounded corners, under the green ramp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

inline constexpr int kMinIconSize = 16;
inline constexpr int kMaxIconSize = 512;
inline constexpr int kWindowIconSize = 64;  // what the window shows in its title bar and task bar

// A picture in 8-bit RGBA, straight (not premultiplied) alpha, rows top first.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// The icon at `size` x `size` pixels (kMinIconSize to kMaxIconSize; else std::invalid_argument).
// Each pixel is the average of a grid of samples of the tile, so the letter's edges stay sharp
// when it is scaled up and its corners smooth when it is scaled down.
RgbaImage DrawIcon(int size);

// `image` as an 8-bit RGBA PNG. Throws std::runtime_error if libpng fails.
std::string EncodeRgbaPng(const RgbaImage& image);

// A C++ source file that defines `host::WindowIcon`, `image`'s RGBA bytes as constant data, with
// its size in `host::kWindowIconWidth` and `host::kWindowIconHeight`.
std::string IconSource(const RgbaImage& image);

}  // namespace assets
