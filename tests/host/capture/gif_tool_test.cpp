// The recorder's GIF as a person would look at it: the built vorintro-capture writes a whole
// run as a GIF and as PNG frames, ffmpeg decodes the GIF back, and every sampled GIF frame must
// show what the PNG of the same moment shows (each picture is stored once, for as long as it
// stays: decoded at 50 frames a second again): the credits, the starfield and the logo, whatever
// their palettes hold (the logo's green ramp repeats colours at many indices).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/rgb_png.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGifWidth = 640, kGifHeight = 480;
constexpr double kSlotSeconds = 0.02;  // 50 frames a second
constexpr int kEveryNthSlot = 3;

using vorintro_testing::RgbImage;

// The share of the GIF frame's pixels whose colour is one of the source pixels it covers in
// `source` (so any fair way of sampling the source down or up passes), within a rounding step.
double MatchingShare(const std::uint8_t* gif, const RgbImage& source) {
  if (source.width == 0) return 0;
  std::size_t matching = 0;
  for (int gy = 0; gy < kGifHeight; ++gy) {
    int y0 = gy * source.height / kGifHeight;
    int y1 = std::max(y0 + 1, ((gy + 1) * source.height + kGifHeight - 1) / kGifHeight);
    for (int gx = 0; gx < kGifWidth; ++gx) {
      int x0 = gx * source.width / kGifWidth;
      int x1 = std::max(x0 + 1, ((gx + 1) * source.width + kGifWidth - 1) / kGifWidth);
      const std::uint8_t* g = gif + (static_cast<std::size_t>(gy) * kGifWidth + gx) * 3;
      bool found = false;
      for (int y = y0; y < y1 && !found; ++y) {
        for (int x = x0; x < x1 && !found; ++x) {
          const std::uint8_t* s = source.At(x, y);
          found = std::abs(g[0] - s[0]) <= 3 && std::abs(g[1] - s[1]) <= 3 &&
                  std::abs(g[2] - s[2]) <= 3;
        }
      }
      matching += found;
    }
  }
  return static_cast<double>(matching) / (kGifWidth * kGifHeight);
}

struct FrameEvent {
  double time;
  int mode;
};

// The "frame" events of a trace, by frame number from 1, and after them the screen the program
// left, at the "exit" event's time, in `final_mode` (the last PNG, which no retrace numbers).
std::vector<FrameEvent> TracedFrames(const fs::path& trace, int final_mode) {
  std::vector<FrameEvent> frames;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    bool frame = line.find("\"ev\":\"frame\"") != std::string::npos;
    bool exit = line.find("\"ev\":\"exit\"") != std::string::npos;
    if (!frame && !exit) continue;
    double t = std::stod(line.substr(line.find("\"t\":") + 4));
    int mode = frame ? std::stoi(line.substr(line.find("\"mode\":") + 7)) : final_mode;
    frames.push_back({t, mode});
  }
  return frames;
}

TEST(GifTool, EveryGifFrameShowsWhatThePngOfItsMomentShows) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
  vorintro_testing::ScratchFolder dir("gif-test");
  fs::copy_file(VORINTRO_DATA_FILE, dir / "DAZAREVI.DAT");
  std::string record = "cd '" + dir.path().string() + "' && '" + VORINTRO_CAPTURE +
                       "' --quiet --start-time 12:00:00 --video intro.gif --frames frames"
                       " --trace trace.jsonl 2>err.txt";
  ASSERT_EQ(std::system(record.c_str()), 0) << std::ifstream(dir / "err.txt").rdbuf();
  std::vector<FrameEvent> frames = TracedFrames(dir / "trace.jsonl", 0x03);
  ASSERT_GT(frames.size(), 1000u);
  const double origin = frames.front().time;
  auto first_graphics = std::find_if(frames.begin(), frames.end(),
                                     [](const FrameEvent& f) { return f.mode == 0x13; });
  ASSERT_NE(first_graphics, frames.end());
  // 127 frames of flight and 64 of fading, then the logo.
  const std::size_t logo_from = static_cast<std::size_t>(first_graphics - frames.begin()) + 191;

  std::map<std::size_t, RgbImage> pngs;  // by index into `frames`
  auto png = [&](std::size_t index) -> const RgbImage& {
    auto [at, fresh] = pngs.try_emplace(index);
    if (fresh) {
      char name[16];
      std::snprintf(name, sizeof name, "%06zu.png", index + 1);
      at->second = vorintro_testing::ReadRgbPng(dir / "frames" / name);
    }
    return at->second;
  };

  std::string decode = "ffmpeg -v error -i '" + (dir / "intro.gif").string() +
                       "' -fps_mode cfr -r 50 -f rawvideo -pix_fmt rgb24 -";
  std::FILE* pipe = ::popen(decode.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::uint8_t> gif(static_cast<std::size_t>(kGifWidth) * kGifHeight * 3);
  const char* scenes[] = {"credits", "starfield", "logo"};
  double worst[3] = {1, 1, 1};
  int compared[3] = {0, 0, 0};
  int slot = 0, failures = 0;
  for (; std::fread(gif.data(), 1, gif.size(), pipe) == gif.size(); ++slot) {
    if (slot % kEveryNthSlot != 0) continue;
    // The frame shown at the slot's time; its neighbours too, for the slot's rounding.
    double time = origin + slot * kSlotSeconds + 1e-9;
    auto after = std::upper_bound(frames.begin(), frames.end(), time,
                                  [](double t, const FrameEvent& f) { return t < f.time; });
    std::size_t shown = static_cast<std::size_t>(after - frames.begin()) - 1;
    double best = 0;
    for (std::size_t i = shown > 0 ? shown - 1 : 0; i <= std::min(shown + 1, frames.size() - 1);
         ++i) {
      best = std::max(best, MatchingShare(gif.data(), png(i)));
    }
    int scene = frames[shown].mode == 3 ? 0 : shown < logo_from ? 1 : 2;
    worst[scene] = std::min(worst[scene], best);
    ++compared[scene];
    if (best < 0.99 && ++failures <= 5) {
      ADD_FAILURE() << "slot " << slot << " (" << scenes[scene] << ", frame " << shown + 1
                    << "): " << best << " of the pixels alike";
    }
  }
  ::pclose(pipe);
  EXPECT_EQ(failures, 0) << "slots unlike their moment's frame";
  double length = frames.back().time - origin;
  EXPECT_NEAR(slot, length / kSlotSeconds, 2) << "frames in the GIF";
  for (int scene = 0; scene < 3; ++scene) {
    EXPECT_GT(compared[scene], 10) << scenes[scene];
    std::printf("%s: %d frames compared, worst %.4f of the pixels alike\n", scenes[scene],
                compared[scene], worst[scene]);
  }
}

}  // namespace
