// The recorder's MP4 as a person would look at it and hear it: the built vorintro-capture records
// a whole run as a video and as PNG frames, ffmpeg decodes the video again at the VGA's frame
// rate (to RGB with full chroma and accurate rounding), and every decoded frame is held against the
// PNG of its moment scaled by area to the video's size (a scaler of this test's own, in floating
// point). The picture must come within 44 dB of them over the whole run, the file be no larger than
// a few hundred kilobytes, and the first buzz be heard within one frame of the moment the trace
// gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/rgb_png.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 960, kHeight = 720;
constexpr std::int64_t kRateNumerator = 125'875, kRateDenominator = 1'796;  // slots a second
constexpr double kLeastPsnrDb = 44.0;
constexpr std::uintmax_t kMostBytes = 314'000;

using vorintro_testing::RgbImage;

// Each output pixel the mean of the source area it covers, weighed exactly.
std::vector<double> ScaleByArea(const RgbImage& in, int width, int height) {
  auto weights = [](int src, int dst) {
    std::vector<std::vector<std::pair<int, double>>> taps(static_cast<std::size_t>(dst));
    for (int d = 0; d < dst; ++d) {
      double lo = static_cast<double>(d) * src / dst, hi = static_cast<double>(d + 1) * src / dst;
      for (int s = static_cast<int>(lo); s < hi; ++s) {
        double overlap = std::min(hi, s + 1.0) - std::max(lo, static_cast<double>(s));
        if (overlap > 0) taps[d].push_back({s, overlap * dst / src});
      }
    }
    return taps;
  };
  auto across = weights(in.width, width), down = weights(in.height, height);
  std::vector<double> rows(static_cast<std::size_t>(width) * in.height * 3, 0.0);
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (auto [s, w] : across[x]) {
        for (int c = 0; c < 3; ++c) {
          rows[(static_cast<std::size_t>(y) * width + x) * 3 + c] += w * in.At(s, y)[c];
        }
      }
    }
  }
  std::vector<double> out(static_cast<std::size_t>(width) * height * 3, 0.0);
  for (int y = 0; y < height; ++y) {
    for (auto [s, w] : down[y]) {
      const double* row = &rows[static_cast<std::size_t>(s) * width * 3];
      double* to = &out[static_cast<std::size_t>(y) * width * 3];
      for (int i = 0; i < width * 3; ++i) to[i] += w * row[i];
    }
  }
  return out;
}

// The trace's times in nanoseconds, the digits as written.
std::int64_t TraceNs(const std::string& line) {
  std::size_t at = line.find("\"t\":") + 4, dot = line.find('.', at);
  return std::stoll(line.substr(at, dot - at)) * 1'000'000'000 +
         std::stoll(line.substr(dot + 1, 9));
}

struct Trace {
  std::vector<std::int64_t> frames;  // each displayed frame's time
  std::int64_t exit = -1;
  std::int64_t first_tone = -1;
};

Trace ReadTrace(const fs::path& path) {
  Trace trace;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"ev\":\"frame\"") != std::string::npos) trace.frames.push_back(TraceNs(line));
    if (line.find("\"ev\":\"exit\"") != std::string::npos) trace.exit = TraceNs(line);
    if (trace.first_tone < 0 && line.find("\"ev\":\"tone\"") != std::string::npos &&
        line.find("\"hz\":0") == std::string::npos) {
      trace.first_tone = TraceNs(line);
    }
  }
  return trace;
}

std::int64_t SlotNs(std::int64_t k) {
  return static_cast<std::int64_t>(static_cast<long double>(k) * kRateDenominator * 1e9L /
                                   kRateNumerator);
}

TEST(VideoQuality, Mp4ShowsTheAreaScaledFramesAndSoundsInTime) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
  vorintro_testing::ScratchFolder dir("video-quality");
  fs::copy_file(VORINTRO_DATA_FILE, dir / "DAZAREVI.DAT");
  std::string record = "cd '" + dir.path().string() + "' && '" + VORINTRO_CAPTURE +
                       "' --quiet --start-time 12:00:00 --video intro.mp4 --frames frames"
                       " --trace trace.jsonl 2>err.txt";
  ASSERT_EQ(std::system(record.c_str()), 0) << std::ifstream(dir / "err.txt").rdbuf();
  std::uintmax_t bytes = fs::file_size(dir / "intro.mp4");
  EXPECT_LE(bytes, kMostBytes);

  std::string probe =
      "ffprobe -v error -show_entries stream=codec_name,width,height,"
      "display_aspect_ratio -of compact '" +
      (dir / "intro.mp4").string() + "' > '" + (dir / "probe.txt").string() + "'";
  ASSERT_EQ(std::system(probe.c_str()), 0);
  std::string streams = vorintro_testing::ReadText(dir / "probe.txt");
  EXPECT_NE(streams.find("codec_name=h264|width=960|height=720|display_aspect_ratio=4:3"),
            std::string::npos)
      << streams;
  EXPECT_NE(streams.find("codec_name=aac"), std::string::npos) << streams;

  Trace trace = ReadTrace(dir / "trace.jsonl");
  ASSERT_GT(trace.frames.size(), 1000u);
  ASSERT_GT(trace.exit, trace.frames.back());
  const std::int64_t origin = trace.frames.front();
  // The slots that begin before the end, then one for the screen the program left.
  std::size_t slots = 1;
  while (origin + SlotNs(static_cast<std::int64_t>(slots - 1)) < trace.exit) ++slots;

  std::string decode =
      "ffmpeg -v error -i '" + (dir / "intro.mp4").string() + "' -map 0:v -fps_mode cfr -r " +
      std::to_string(kRateNumerator) + "/" + std::to_string(kRateDenominator) +
      " -sws_flags bicubic+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt rgb24 -";
  std::FILE* pipe = ::popen(decode.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(kWidth) * kHeight * 3);
  RgbImage png;
  std::vector<double> reference;
  std::size_t shown = SIZE_MAX;  // the frame whose PNG `png` holds, from 0
  double squares = 0;
  std::size_t decoded = 0;
  for (; std::fread(picture.data(), 1, picture.size(), pipe) == picture.size(); ++decoded) {
    if (decoded >= slots) continue;
    // The frame on the screen when the slot begins; the last slot shows the last PNG.
    std::size_t frame = trace.frames.size();
    if (decoded + 1 < slots) {
      std::int64_t at = origin + SlotNs(static_cast<std::int64_t>(decoded));
      frame =
          static_cast<std::size_t>(std::upper_bound(trace.frames.begin(), trace.frames.end(), at) -
                                   trace.frames.begin()) -
          1;
    }
    if (frame != shown) {
      char name[16];
      std::snprintf(name, sizeof name, "%06zu.png", frame + 1);
      RgbImage next = vorintro_testing::ReadRgbPng(dir / "frames" / name);
      ASSERT_GT(next.width, 0) << name;
      if (reference.empty() || !(next == png)) {
        reference = ScaleByArea(next, kWidth, kHeight);
      }
      png = std::move(next);
      shown = frame;
    }
    for (std::size_t i = 0; i < picture.size(); ++i) {
      double error = picture[i] - reference[i];
      squares += error * error;
    }
  }
  ::pclose(pipe);
  EXPECT_GE(decoded, slots) << "frames in the video";
  EXPECT_LE(decoded, slots + 2) << "frames in the video";
  double mean = squares / static_cast<double>(std::min(decoded, slots) * picture.size());
  double psnr = 10 * std::log10(255.0 * 255.0 / mean);
  EXPECT_GE(psnr, kLeastPsnrDb);
  std::printf("%ju bytes, %zu slots, PSNR %.2f dB against the PNGs scaled by area\n", bytes, slots,
              psnr);

  // The sound: the first sample the speaker moves, against the first tone's time.
  std::string sound = "ffmpeg -v error -i '" + (dir / "intro.mp4").string() +
                      "' -map 0:a -f s16le -ac 1 -ar 48000 -";
  pipe = ::popen(sound.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::int64_t first = -1;
  std::int16_t sample = 0;
  for (std::int64_t n = 0; std::fread(&sample, sizeof sample, 1, pipe) == 1; ++n) {
    if (first < 0 && std::abs(sample) > 1'000) first = n;
  }
  ::pclose(pipe);
  ASSERT_GE(first, 0) << "no sound";
  ASSERT_GE(trace.first_tone, origin);
  double heard = static_cast<double>(first) / 48'000;
  double traced = static_cast<double>(trace.first_tone - origin) / 1e9;
  EXPECT_NEAR(heard, traced, static_cast<double>(kRateDenominator) / kRateNumerator)
      << "first buzz heard at " << heard << " s into the video, traced at " << traced << " s";
}

}  // namespace
