#include "host/common/crt_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "host/common/font_file.h"
#include "host/common/render.h"
#include "intro/intro.h"
#include "platform/machine.h"
#include "support/recording_host.h"

namespace host {
namespace {

// Light of an 8-bit code, as the look and the sharp picture's monitor take it.
double Light(std::uint8_t code) {
  return std::pow(code / 255.0, kCrtGamma);
}

// A mode-13h or text-sized source of one colour (index 0 black), with a DAC in which index 1
// is grey `level` (0-63) and index 2 white.
struct Source {
  int width, height, lines_per_row;
  std::vector<std::uint8_t> pixels;
  std::array<std::uint8_t, platform::kDacBytes> dac{};

  Source(int w, int h, int lines, std::uint8_t level = 32)
      : width(w), height(h), lines_per_row(lines), pixels(static_cast<std::size_t>(w) * h, 0) {
    for (int c = 0; c < 3; ++c) {
      dac[3 + c] = level;
      dac[6 + c] = 63;
    }
  }
  static Source Graphics(std::uint8_t level = 32) { return Source(320, 200, 2, level); }
  static Source Text(std::uint8_t level = 32) { return Source(720, 400, 1, level); }
  void Set(int x, int y, std::uint8_t index) {
    pixels[static_cast<std::size_t>(y) * width + x] = index;
  }
  void Row(int y, std::uint8_t index) {
    for (int x = 0; x < width; ++x) Set(x, y, index);
  }
  void Fill(std::uint8_t index) { std::fill(pixels.begin(), pixels.end(), index); }
  // The source's mean light, as the sharp picture shows it.
  double MeanLight() const {
    double sum = 0;
    for (std::uint8_t index : pixels) sum += Light(Dac6To8(dac[3 * index]));
    return sum / static_cast<double>(pixels.size());
  }
};

struct Picture {
  int width, height;
  std::vector<std::uint8_t> rgb;

  double LightAt(int x, int y, int c) const {
    return Light(rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c]);
  }
  // The light of row y, all channels, averaged over whole mask periods.
  double RowLight(int y) const {
    double sum = 0;
    int columns = width - width % 3;
    for (int x = 0; x < columns; ++x) {
      for (int c = 0; c < 3; ++c) sum += LightAt(x, y, c);
    }
    return sum / (columns * 3);
  }
  double MeanLight() const {
    double sum = 0;
    for (int y = 0; y < height; ++y) sum += RowLight(y);
    return sum / height;
  }
};

Picture Render(const Source& source, int width, int height) {
  CrtLook look(source.width, source.height, source.lines_per_row, width, height);
  Picture picture{width, height,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  look.Render(source.pixels, source.dac.data(), picture.rgb.data());
  return picture;
}

// The local maxima of a profile that stand out of it (above half its highest value).
int Peaks(const std::vector<double>& profile) {
  double top = *std::max_element(profile.begin(), profile.end());
  int peaks = 0;
  for (std::size_t i = 1; i + 1 < profile.size(); ++i) {
    if (profile[i] > top / 2 && profile[i] >= profile[i - 1] && profile[i] > profile[i + 1]) {
      ++peaks;
    }
  }
  return peaks;
}

std::vector<double> RowProfile(const Picture& picture) {
  std::vector<double> profile;
  for (int y = 0; y < picture.height; ++y) profile.push_back(picture.RowLight(y));
  return profile;
}

TEST(CrtLook, TheShaderHoldsTheReferencesNumbers) {
  const std::map<std::string, double> numbers = {{"kGamma", kCrtGamma},
                                                 {"kSpotSigma", kSpotSigma},
                                                 {"kBeamSigmaDark", kBeamSigmaDark},
                                                 {"kBeamSigmaBright", kBeamSigmaBright},
                                                 {"kMaskStrength", kMaskStrength},
                                                 {"kScanFadeFrom", kScanFadeFrom},
                                                 {"kScanFadeTo", kScanFadeTo}};
  std::string source(CrtShaderSource());
  for (const auto& [name, value] : numbers) {
    std::smatch match;
    std::regex line("const float " + name + " = ([0-9.]+);");
    ASSERT_TRUE(std::regex_search(source, match, line)) << name << " is not in the shader";
    EXPECT_DOUBLE_EQ(std::stod(match[1]), value) << name;
  }
  EXPECT_FALSE(std::regex_search(source, std::regex("(^|\n)#version")))
      << "each host puts its own first line";
}

TEST(CrtLook, ParsesTheLooksByName) {
  Look look = Look::kSharp;
  EXPECT_TRUE(ParseLook("crt", &look));
  EXPECT_EQ(look, Look::kCrt);
  EXPECT_TRUE(ParseLook("sharp", &look));
  EXPECT_EQ(look, Look::kSharp);
  for (const char* bad : {"", "CRT", "crt ", "smooth"}) EXPECT_FALSE(ParseLook(bad, &look)) << bad;
  EXPECT_STREQ(LookName(Look::kCrt), "crt");
  EXPECT_EQ(BeamLinesPerRow(platform::kModeGraphics), 2);
  EXPECT_EQ(BeamLinesPerRow(platform::kModeText), 1);
}

TEST(CrtLook, EachRowIsItsModesBeamLinesWithDarkGapsBetween) {
  // At 8 rows of output a beam line, one grey source row: mode 13h double-scans it into two
  // lines, text mode draws one; either way the light stays on the row's own band.
  struct Case {
    const char* name;
    Source source;
    int lines;
  };
  for (Case c : {Case{"mode 13h", Source::Graphics(), 2}, Case{"text", Source::Text(), 1}}) {
    const int row = c.source.height / 2;
    c.source.Row(row, 1);
    Picture picture = Render(c.source, 60, 3200);
    std::vector<double> profile = RowProfile(picture);
    EXPECT_EQ(Peaks(profile), c.lines) << c.name;
    double rows_per_source_row = 3200.0 / c.source.height;
    int band_top = static_cast<int>(row * rows_per_source_row);
    int band_end = static_cast<int>((row + 1) * rows_per_source_row);
    double inside = 0, all = 0;
    for (int y = 0; y < picture.height; ++y) {
      all += profile[y];
      if (y >= band_top - 4 && y < band_end + 4) inside += profile[y];
    }
    EXPECT_GT(inside / all, 0.97) << c.name;
    // Between mode 13h's two lines and at the band's edges the light dips well below the peaks.
    double top = *std::max_element(profile.begin(), profile.end());
    EXPECT_LT(profile[band_top], top / 2) << c.name;
    if (c.lines == 2) {
      EXPECT_LT(profile[(band_top + band_end) / 2], top * 0.8) << c.name;
    }
  }
}

TEST(CrtLook, BrightLinesAreTallerThanDimOnesAndKeepTheirLight) {
  // One row lit at each level: the beam's height (the profile's spread about its centre) grows
  // with the light, and the row's light is what the sharp picture gives it.
  std::vector<double> spreads;
  for (std::uint8_t level : {std::uint8_t{12}, std::uint8_t{32}, std::uint8_t{63}}) {
    Source source = Source::Text(level);
    source.Row(200, 1);
    Picture picture = Render(source, 60, 3200);
    std::vector<double> profile = RowProfile(picture);
    double sum = 0, centre = 0, spread = 0;
    for (int y = 0; y < picture.height; ++y) {
      sum += profile[y];
      centre += profile[y] * y;
    }
    centre /= sum;
    for (int y = 0; y < picture.height; ++y) spread += profile[y] * (y - centre) * (y - centre);
    spreads.push_back(std::sqrt(spread / sum));
    EXPECT_NEAR(picture.MeanLight() / source.MeanLight(), 1.0, 0.06) << int{level};
  }
  EXPECT_LT(spreads[0], spreads[1]);
  EXPECT_LT(spreads[1] * 1.1, spreads[2]);
}

TEST(CrtLook, ASinglePixelIsASoftSpotOfItsOwnLight) {
  Source source = Source::Graphics();
  source.Set(160, 100, 2);
  Picture picture = Render(source, 2560, 1600);  // 8 output pixels a source pixel
  // Across the pixel's line: lit inside its box, half way down at its edges, dark two pixels on.
  const int y = 100 * 8 + 2;
  auto across = [&](int x) {
    return picture.LightAt(x, y, 0) + picture.LightAt(x, y, 1) + picture.LightAt(x, y, 2);
  };
  double middle = across(160 * 8 + 3) + across(160 * 8 + 4) + across(160 * 8 + 5);
  double edge = across(160 * 8 - 1) + across(160 * 8) + across(160 * 8 + 1);
  EXPECT_GT(edge, middle * 0.3);
  EXPECT_LT(edge, middle * 0.75);
  EXPECT_LT(across(158 * 8), middle * 0.01);
  EXPECT_NEAR(picture.MeanLight() / source.MeanLight(), 1.0, 0.08);
}

TEST(CrtLook, AGradientKeepsItsOrderAndItsLight) {
  // The 64 DAC levels across the screen, five pixels each: the light across rises step by step.
  Source source = Source::Graphics();
  for (int level = 0; level < 64; ++level) {
    for (int c = 0; c < 3; ++c) source.dac[3 * (10 + level) + c] = static_cast<std::uint8_t>(level);
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) source.Set(x, y, static_cast<std::uint8_t>(10 + x / 5));
  }
  for (auto [width, height] : {std::pair{320, 240}, {960, 720}, {1280, 960}}) {
    Picture picture = Render(source, width, height);
    EXPECT_NEAR(picture.MeanLight() / source.MeanLight(), 1.0, 0.05) << width;
    double previous = -1;
    for (int step = 0; step < 64; ++step) {
      int x = (5 * step + 2) * width / 320 / 3 * 3;  // the step's middle, at a mask period's start
      double light = 0;
      for (int c = 0; c < 3; ++c)
        light += picture.LightAt(x, height / 2, c) + picture.LightAt(x + 1, height / 2, c) +
                 picture.LightAt(x + 2, height / 2, c);
      EXPECT_GT(light, previous) << width << ": level " << step;
      previous = light;
    }
  }
}

TEST(CrtLook, EachPictureIsAsAFreshLookDrawsItWhateverChangedSinceTheLast) {
  // One look draws a sequence (a pixel moves, a row lights, the DAC fades, nothing changes);
  // each of its pictures is byte for byte what a look that drew nothing before gives.
  Source source = Source::Graphics();
  source.Set(10, 10, 2);
  std::vector<Source> sequence = {source};
  source.Set(10, 10, 0);
  source.Set(200, 150, 2);
  sequence.push_back(source);
  source.Row(199, 1);
  sequence.push_back(source);
  for (std::uint8_t& level : source.dac) level = static_cast<std::uint8_t>(level / 2);
  sequence.push_back(source);
  sequence.push_back(source);
  CrtLook look(320, 200, 2, 640, 1700);  // with the line structure: lines reach across rows
  std::vector<std::uint8_t> drawn(640 * 1700 * 3);
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    look.Render(sequence[i].pixels, sequence[i].dac.data(), drawn.data());
    EXPECT_TRUE(drawn == Render(sequence[i], 640, 1700).rgb) << "picture " << i;
  }
}

TEST(CrtLook, LinesNeverAliasIntoMoireAtAnyScale) {
  // A white screen at the window's scales: the rows' light either shows the lines themselves,
  // evenly (each stretch of a line pitch and a little more reaches the same highs and lows),
  // or is even. A beat between the lines and the output's rows would make the stretches differ.
  for (double scale : {1.0, 1.37, 2.0, 2.5, 3.0, 4.0, 5.5, 8.0}) {
    for (Source source : {Source::Graphics(), Source::Text()}) {
      source.Fill(2);
      int height = static_cast<int>(std::lround(240 * scale));
      Picture picture = Render(source, 30, height);
      std::vector<double> profile = RowProfile(picture);
      int window = static_cast<int>(std::ceil(height / 400.0)) + 1;
      double low = 1e9, high = 0;
      for (int y = 8; y + window < height - 8; ++y) {
        auto [min, max] = std::minmax_element(profile.begin() + y, profile.begin() + y + window);
        double ripple = *max - *min;
        low = std::min(low, ripple);
        high = std::max(high, ripple);
      }
      EXPECT_LT(high - low, std::max(0.005, 0.25 * high))
          << "scale " << scale << ", " << source.width << " wide: ripple from " << low << " to "
          << high;
      EXPECT_NEAR(picture.MeanLight(), 1.0, 0.08) << "scale " << scale;
    }
  }
}

// The credits' hold and the logo's hold, as the intro shows them.
class StillFrames final : public vorintro_testing::RecordingHost {
 public:
  StillFrames() : RecordingHost(false) {}
  bool WantsFrames() const override { return true; }
  void OnFrame(const platform::Frame& frame) override {
    if (previous_.empty() || !FramesLookAlike(frame, previous_.view())) run_start_ = frame.time_ns;
    Kept& still = frame.mode == platform::kModeText ? text : graphics;
    if (frame.time_ns - run_start_ > still.length)
      still = {frame.time_ns - run_start_, FrameCopy(frame)};
    previous_.Assign(frame);
  }
  struct Kept {
    std::int64_t length = 0;
    FrameCopy frame;
  };
  Kept text, graphics;

 private:
  FrameCopy previous_;
  std::int64_t run_start_ = 0;
};

TEST(CrtLook, TheCreditsAndTheLogoKeepTheirLight) {
  StillFrames host;
  platform::MachineConfig config;
  config.dos_directory = std::filesystem::path(VORINTRO_DATA_FILE).parent_path().string();
  ASSERT_EQ(host.PlayIntro(config), 0);
  std::string error;
  std::optional<Font> font = FindTextFont(&error);
  ASSERT_TRUE(font) << error;
  for (const StillFrames::Kept* kept : {&host.text, &host.graphics}) {
    ASSERT_FALSE(kept->frame.empty());
    platform::Frame frame = kept->frame.view();
    IndexedImage image;
    RenderIndices(frame, *font, image);
    Source source(image.width, image.height, BeamLinesPerRow(frame.mode));
    source.pixels = image.pixels;
    std::copy(frame.dac, frame.dac + platform::kDacBytes, source.dac.begin());
    double sharp = 0;
    for (std::uint8_t index : image.pixels) {
      for (int c = 0; c < 3; ++c) sharp += Light(Dac6To8(frame.dac[3 * index + c]));
    }
    sharp /= static_cast<double>(image.pixels.size()) * 3;
    ASSERT_GT(sharp, 1e-5) << "mode " << frame.mode << " shows something";
    Picture picture = Render(source, 960, 720);
    EXPECT_NEAR(picture.MeanLight() / sharp, 1.0, 0.10) << "mode " << frame.mode;
  }
}

}  // namespace
}  // namespace host
