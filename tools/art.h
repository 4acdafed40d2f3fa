// The intro's own art, drawn from geometry: the built-in logo and the 41 animation frames that
// the data file holds. Everything is in palette indices, to be shown under the green ramp
// (entry i = (i/5, i/4, i/5) in 6-bit DAC units).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace assets {

inline constexpr int kLogoWidth = 196;
inline constexpr int kLogoHeight = 45;

inline constexpr int kFrameCount = 41;
inline constexpr int kFrameRecordSize = 9556;  // bytes per frame record in the data file
inline constexpr int kFrameWidth = 199;        // 199 x 48 = 9,552 pixel bytes: a full record
inline constexpr int kFrameHeight = 48;

// The logo's colour scheme.
inline constexpr std::uint8_t kBackground = 0;
inline constexpr std::uint8_t kOutline = 169;
inline constexpr std::uint8_t kHighlight = 255;  // the band just inside the outline
inline constexpr std::uint8_t kShadow = 1;       // the band inside that; shows black

// An 8-bit indexed picture, rows top first, no gap between rows.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The fill index of the logo's letters on `row`, or -1 on a row that has no fill. The letters'
// fill brightens downwards on rows 4-20; their reflection's fill darkens downwards on rows 24-39.
int LogoFillIndex(int row);

// The 196 x 45 logo: "VOR" in bold letters at a horizon line, their reflection below it.
Image DrawLogo();

// Frame `frame` (1 to 41) of the animation: the logo at the frame's top left with a glint over
// it, 199 x 48 pixels.
Image DrawStarFrame(int frame);

// The image record of `image`: width and height as little-endian 16-bit values, then the pixels.
std::vector<std::uint8_t> EncodeImageRecord(const Image& image);

// The whole data file: the 41 frames' records, each padded with zeros to 9,556 bytes.
std::vector<std::uint8_t> BuildDataFile();

// Green ramp entry `index` in 8-bit RGB, for previews.
std::array<std::uint8_t, 3> GreenRampRgb(std::uint8_t index);

}  // namespace assets
