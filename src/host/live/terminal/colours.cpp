/*
 * Decides how many colours a terminal takes, matches a 24-bit colour to the nearest entry of its
 * palette and writes the escape sequence that selects it. Nearest256 and Nearest16 turn a colour
 * into an index; Palette256Colour and Ansi16Colour turn an index back into RGB. ShownColour chains
 * the two directions, while AppendColour uses the same matching to print, so both agree on the
 * entry chosen. Nothing is kept between calls but the Oklab table that Nearest16 builds on first
 * use.
 */
#include "host/live/terminal/colours.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

int Red(std::uint32_t rgb) {
  return static_cast<int>(rgb >> 16 & 0xFF);
}
int Green(std::uint32_t rgb) {
  return static_cast<int>(rgb >> 8 & 0xFF);
}
int Blue(std::uint32_t rgb) {
  return static_cast<int>(rgb & 0xFF);
}

// Squared distance with the eye's weights (green counts most, blue least).
int Distance(std::uint32_t a, std::uint32_t b) {
  int r = Red(a) - Red(b), g = Green(a) - Green(b), bl = Blue(a) - Blue(b);
  return 2 * r * r + 4 * g * g + 3 * bl * bl;
}

std::uint32_t Rgb(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
         static_cast<std::uint32_t>(b);
}

// The cube's level nearest an 8-bit value: levels 0, 95, then every 40.
int CubeStep(int value) {
  // The cut-offs lie midway between levels: 48 just past the middle of 0 and 95, 115 between 95
  // and 135. From there the division does it: 154 gives 119 / 40 = 2 (level 135), 155 gives 3
  // (level 175).
  if (value < 48) return 0;
  if (value < 115) return 1;
  return std::min(5, (value - 35) / 40);
}

// A colour in Oklab: lightness and two opponent axes, spaced as the eye sees differences.
struct Oklab {
  double l = 0, a = 0, b = 0;
};

double Linear(int channel) {
  double c = channel / 255.0;
  // Undoes the sRGB transfer curve, since the matrices in ToOklab need linear light.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Oklab ToOklab(std::uint32_t rgb) {
  double r = Linear(Red(rgb)), g = Linear(Green(rgb)), b = Linear(Blue(rgb));
  double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  // The weights for a and b each sum to almost zero, so a grey, whose l, m and s are nearly equal,
  // comes out with next to no chroma.
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// The 16 are greys and strong colours, nothing muted: a muted colour's chroma is raised (up to
// three times, to at most 0.16, about the palette's own) before it is matched, so a grey-green
// comes out green rather than grey, and a hue that differs counts twice as much as lightness.
double Distance16(const Oklab& colour, const Oklab& entry) {
  double chroma = std::hypot(colour.a, colour.b);
  double gain = 1;
  // Chroma 0.04 becomes 0.12 (gain 3), 0.10 becomes 0.16 (gain 1.6), and 0.20 stays as it is. The
  // threshold avoids dividing by zero and keeps the rounding residue of a grey from being raised
  // into a hue.
  if (chroma > 1e-6) gain = std::max(chroma, std::min(3 * chroma, 0.16)) / chroma;
  double dl = colour.l - entry.l, da = colour.a * gain - entry.a, db = colour.b * gain - entry.b;
  return dl * dl + 2 * (da * da + db * db);
}

bool Set(const char* value) {
  return value != nullptr && value[0] != '\0';
}

}  // namespace

TerminalColours TerminalColoursFor(const char* term, const char* colorterm, const char* no_color) {
  TerminalColours colours;
  colours.text_in_colour = !Set(no_color);
  // COLORTERM must match exactly and wins over TERM, where a part such as that in "xterm-256color"
  // is enough. With neither, depth keeps its default of 16 colours.
  if (Set(colorterm) &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    colours.depth = ColourDepth::kTrue;
  } else if (Set(term) && std::strstr(term, "256color") != nullptr) {
    colours.depth = ColourDepth::k256;
  }
  return colours;
}

int Nearest256(std::uint32_t rgb) {
  int r = CubeStep(Red(rgb)), g = CubeStep(Green(rgb)), b = CubeStep(Blue(rgb));
  // 0xFF8700 has steps 5, 2, 0, giving 16 + 180 + 12 = 208.
  int cube = 16 + 36 * r + 6 * g + b;
  std::uint32_t cube_rgb = Rgb(kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
  // Greys 232-255 are 8, 18, ..., 238.
  int mean = (Red(rgb) + Green(rgb) + Blue(rgb)) / 3;
  // A mean of 128 gives step 12, whose level is 128 again. The clamp holds means above 242 to the
  // last grey.
  int step = std::clamp((mean - 3) / 10, 0, 23);
  int level = 8 + 10 * step;
  // A tie goes to the cube, and so pure black is 16.
  return Distance(rgb, Rgb(level, level, level)) < Distance(rgb, cube_rgb) ? 232 + step : cube;
}

std::uint32_t Palette256Colour(int index) {
  if (index < 16) return Ansi16Colour(index);
  if (index >= 232) {
    int level = 8 + 10 * (index - 232);
    return Rgb(level, level, level);
  }
  int i = index - 16;
  // Takes the cube index apart again: 208 leaves 192, which is 5, 2, 0 in base 6.
  return Rgb(kCubeLevels[i / 36], kCubeLevels[i / 6 % 6], kCubeLevels[i % 6]);
}

std::uint32_t Ansi16Colour(int index) {
  if (index == 3) return Rgb(0xAA, 0x55, 0x00);  // the VGA's brown, not a dark yellow
  int base = index >= 8 ? 0x55 : 0x00, on = index >= 8 ? 0xFF : 0xAA;
  // Bits 1, 2 and 4 switch red, green and blue on; index 9 is 0xFF5555.
  return Rgb(index & 1 ? on : base, index & 2 ? on : base, index & 4 ? on : base);
}

int Nearest16(std::uint32_t rgb) {
  // Built once, on the first call; the language makes this initialisation safe between threads.
  static const std::array<Oklab, 16> kPalette = [] {
    std::array<Oklab, 16> palette;
    for (int i = 0; i < 16; ++i) palette[static_cast<std::size_t>(i)] = ToOklab(Ansi16Colour(i));
    return palette;
  }();
  Oklab colour = ToOklab(rgb);
  int best = 0;
  double best_distance = Distance16(colour, kPalette[0]);
  for (int i = 1; i < 16; ++i) {
    double distance = Distance16(colour, kPalette[static_cast<std::size_t>(i)]);
    if (distance < best_distance) best = i, best_distance = distance;
  }
  return best;
}

std::uint32_t ShownColour(std::uint32_t rgb, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kTrue:
      return rgb & 0xFFFFFF;
    case ColourDepth::k256:
      return Palette256Colour(Nearest256(rgb));
    case ColourDepth::k16:
      return Ansi16Colour(Nearest16(rgb));
  }
  return rgb;
}

void AppendColour(std::string& out, bool foreground, std::uint32_t rgb, ColourDepth depth) {
  // The longest sequence, a 24-bit one with three-digit channels, takes 19 characters and the
  // terminator, so n is the full length written.
  char buffer[32];
  int n = 0;
  switch (depth) {
    case ColourDepth::kTrue:
      n = std::snprintf(buffer, sizeof buffer, "\x1b[%d;2;%d;%d;%dm", foreground ? 38 : 48,
                        Red(rgb), Green(rgb), Blue(rgb));
      break;
    case ColourDepth::k256:
      n = std::snprintf(buffer, sizeof buffer, "\x1b[%d;5;%dm", foreground ? 38 : 48,
                        Nearest256(rgb));
      break;
    case ColourDepth::k16: {
      int index = Nearest16(rgb);
      // Codes 30-37 are the normal foregrounds and 90-97 the bright ones, with backgrounds 10
      // higher: index 10 as a background is 90 + 10 + 2 = 102.
      int code = (index < 8 ? 30 : 90) + (foreground ? 0 : 10) + index % 8;
      n = std::snprintf(buffer, sizeof buffer, "\x1b[%dm", code);
      break;
    }
  }
  out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace host
