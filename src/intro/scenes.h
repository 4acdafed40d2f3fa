// The scenes' own tables and helpers: the credit lines, the stars and their projection, the green
// ramp shared by the starfield and the logo scene, and the drawing of one animation frame.
// Private to src/intro (and its tests); the driver sees only the scene entries of intro.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "intro/intro.h"

namespace intro {

// --- Credits --------------------------------------------------------------------------------

inline constexpr int CreditLineCount = 4;

// The four lines, each carrying its own length (0-255 single-byte characters).
inline constexpr std::string_view CreditLines[CreditLineCount] = {
    "-=VOR=-",
    "Brenk/Velumarix- Davezov",
    "Old Mirewick - Davezov",
    "Zemo4 - Intros/Cracking",
};

// Console column (from 1) of character j (from 1) of a line of n characters: centred about
// column 40, in signed 16-bit arithmetic as the console's coordinates are.
inline std::int16_t CreditColumn(std::int16_t j, std::int16_t n) {
  return static_cast<std::int16_t>(j - 1 + 40 - n / 2);
}

// --- Starfield ------------------------------------------------------------------------------

inline constexpr int StarCount = 20;

struct Star {
  double X;             // -5..5, in the star's own space
  double Y;             // -5..5, positive is down the screen
  std::uint16_t Depth;  // 1..21 steps from the viewer; larger is farther and darker
  std::int16_t PrevX;   // where the star was drawn in the previous frame
  std::int16_t PrevY;
};

// Entry s (1-20) is Stars[s - 1]. Zero at program start: the first frame erases at (0, 0).
extern Star Stars[StarCount];

// Where and in which colour a star is drawn.
struct StarPlot {
  std::int16_t x;
  std::int16_t y;
  std::uint8_t colour;
};

// To the nearest integer, an exact half to the even neighbour (2.5 -> 2, -2.5 -> -2, 3.5 -> 4),
// whatever the floating-point environment's rounding mode. For |v| < 2^52.
double RoundHalfEven(double v);

// The projection of a star at (x, y) and `depth` (>= 1): x = Round(x * 160 / depth) + 159,
// y = Round(y * 100 / depth) + 99, the product formed first, in double precision; the colour is
// the low 8 bits of Round(255 - (255 * depth - 1) / 20), which darkens with depth on the green
// ramp. Defined for |x|, |y| <= 5 and depth 1..21, the stars' own ranges.
StarPlot ProjectStar(double x, double y, std::uint16_t depth);

// Palette entry i gets (i div 5, i div 4, i div 5); all 256 entries of CurrentPalette are set
// and uploaded after the end of a retrace.
void BuildGreenRamp();

// One frame of the stars: for each in index order, erase its previous pixel, draw it, move it
// one step deeper, and start it again at a new random place once it has gone too deep.
void StepStarfield();

// --- Logo -----------------------------------------------------------------------------------

inline constexpr int LogoX = 58;
inline constexpr int LogoY = 76;
inline constexpr int LogoOffset = LogoY * vga13::kScreenWidth + LogoX;  // 24,378

// The largest animation frame that fits on the screen from (LogoX, LogoY) and in its buffer.
inline constexpr int FrameMaxWidth = vga13::kScreenWidth - LogoX;    // 262
inline constexpr int FrameMaxHeight = vga13::kScreenHeight - LogoY;  // 124
// 9,552: a record's room after its header
inline constexpr int FramePixelBytes = FrameRecordSize - int{vga13::kImageHeaderBytes};

// Draws the frame record `frame` (a buffer of FrameRecordSize bytes) at (LogoX, LogoY). A record
// that fits is drawn whole with DrawImage. One that does not (too wide or too high for the
// screen from there, or with more pixels than its buffer holds) is clipped: only its first
// FrameMaxWidth columns and FrameMaxHeight rows are drawn, and of those only the rows whose
// drawn part lies wholly in the buffer; nothing is read outside the buffer or written outside
// the screen.
void DrawStarFrame(const std::uint8_t* frame);

// Releases StarFrames 1 to 41 in index order, each as a block of FrameRecordSize bytes.
void FreeStarFrames();

}  // namespace intro
