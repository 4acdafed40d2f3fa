// The CRT look: the picture as a 70 Hz VGA monitor showed it, worked out on the processor. This
// is the reference of the look: the recorder's video uses it as it is, and the shader that the
// window runs (crt_look.glsl, the same numbers and the same formulas in GLSL) is held to it by
// the tests.
//
// The model, in linear light (each code of the sharp picture c/255 is light (c/255)^2.2, and
// the result is encoded back the same way):
//   - lines: the monitor scans 400 lines at 31.5 kHz in both modes: mode 13h's 200 rows
//     double-scanned (two beam lines a row), text mode's 400 rows one line each;
//   - the beam: each line a gaussian across its height whose width grows with the line's light
//     (kBeamSigmaDark to kBeamSigmaBright line pitches), so bright lines bloom into the dark
//     gap between lines that dim ones leave open; the light of a line is kept whatever its
//     width, so the mean light of the picture is the sharp picture's;
//   - the spot: along a line, each source pixel a box spread by a gaussian of kSpotSigma of a
//     mode-13h pixel (1/320 of the picture's width, whatever the mode);
//   - the output: each output pixel the average of that light over the pixel's own area (an
//     exact box filter, not a point sample), and the line structure faded out where the output
//     has too few rows to show it without moire (under kScanFadeFrom rows per line; all of it
//     from kScanFadeTo), leaving the spot, the beam's blur and the mask;
//   - the mask: an aperture grille of red, green and blue stripes at the output's own pixel
//     columns, kMaskStrength deep, its mean 1.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace host {

// The look's numbers (crt_look.glsl holds the same ones).
inline constexpr double kCrtGamma = 2.2;
inline constexpr double kSpotSigma = 0.30;
inline constexpr double kBeamSigmaDark = 0.25;
inline constexpr double kBeamSigmaBright = 0.40;
inline constexpr double kMaskStrength = 0.12;
inline constexpr double kScanFadeFrom = 2.5;
inline constexpr double kScanFadeTo = 4.0;

// The two looks a host can show: the display's own pixels, sharp, or the CRT look.
enum class Look { kSharp, kCrt };

// The look named `name` ("sharp" or "crt"), false for any other.
bool ParseLook(std::string_view name, Look* look);
const char* LookName(Look look);

// Beam lines per source row for a frame of `mode`: 2 in mode 13h (its rows are double-scanned),
// 1 in text mode.
int BeamLinesPerRow(int mode);

// How much of the line structure shows at `rows_per_line` output rows per beam line, 0-1.
double ScanStrength(double rows_per_line);

// The shader's source (crt_look.glsl), without a #version line.
std::string_view CrtShaderSource();

// The look from a source image of palette indices to an RGB picture of a given size. Building
// one works out everything that depends only on the sizes; Render is then a few multiplications
// a pixel, and after the first picture only for the rows that changed (a few stars, a line of
// text). Render is not to be called on two threads at once (it keeps its work space).
class CrtLook {
 public:
  // A source of `src_width` x `src_height` with `lines_per_row` beam lines a row, drawn into a
  // picture of `dst_width` x `dst_height` (each at least 1).
  CrtLook(int src_width, int src_height, int lines_per_row, int dst_width, int dst_height);

  // `indices` holds src_width * src_height palette indices, `dac` the 256 6-bit DAC entries
  // (platform::kDacBytes); `rgb` room for dst_width * dst_height pixels of 3 bytes.
  void Render(std::span<const std::uint8_t> indices, const std::uint8_t* dac,
              std::uint8_t* rgb) const;

  int src_width() const { return src_width_; }
  int src_height() const { return src_height_; }
  int lines_per_row() const { return lines_per_row_; }
  int dst_width() const { return dst_width_; }
  int dst_height() const { return dst_height_; }

 private:
  // The beam's weights are tabulated at kSigmaSteps + 1 line lights from 0 to 1 and
  // interpolated between them.
  static constexpr int kSigmaSteps = 32;
  struct ColumnTaps {
    int first;  // source column of the first tap
    int count;
    int at;  // into column_weights_
  };
  struct RowLines {
    int first;  // beam line of the first
    int count;
    int at;  // into row_weights_, (kSigmaSteps + 1) weights a line
  };
  // Works out the light of the source rows that differ from the last Render's (all of them
  // when the DAC does), marking them in changed_.
  void HorizontalPass(std::span<const std::uint8_t> indices, const std::uint8_t* dac) const;
  void RenderRow(const RowLines& row, std::uint8_t* rgb) const;

  int src_width_, src_height_, lines_per_row_, dst_width_, dst_height_;
  std::vector<ColumnTaps> columns_;
  std::vector<float> column_weights_;
  std::vector<RowLines> rows_;
  std::vector<float> row_weights_;
  std::vector<float> mask_;    // per output column, 3 channels
  std::vector<float> encode_;  // the square root of light, in steps, to the output code
  // Work space: the palette in linear light, and every source row across the output's columns.
  mutable std::vector<float> palette_;
  mutable std::vector<float> rows_light_;
  // The last Render's source and picture, and which source rows this one changes.
  mutable std::vector<std::uint8_t> last_indices_, last_dac_, last_rgb_;
  mutable std::vector<char> changed_;
};

}  // namespace host
