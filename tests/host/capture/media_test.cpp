// The smaller pieces of the recorder: WAV files, finished-name output files, the video's
// scaler and slot timing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/capture/video.h"
#include "host/capture/wav.h"
#include "host/common/output_file.h"
#include "host/common/scaler.h"

namespace host {
namespace {

TEST(Wav, CanonicalHeaderThenLittleEndianSamples) {
  const std::int16_t samples[] = {0, 1, -1, 32767, -32768};
  std::vector<std::uint8_t> wav = EncodeWav(samples, 48000);
  ASSERT_EQ(wav.size(), 44u + 10u);
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(wav[at]) | std::uint32_t(wav[at + 1]) << 8 |
           std::uint32_t(wav[at + 2]) << 16 | std::uint32_t(wav[at + 3]) << 24;
  };
  auto u16 = [&](std::size_t at) {
    return std::uint32_t(wav[at]) | std::uint32_t(wav[at + 1]) << 8;
  };
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(u32(4), wav.size() - 8);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u16(20), 1u) << "PCM";
  EXPECT_EQ(u16(22), 1u) << "mono";
  EXPECT_EQ(u32(24), 48000u);
  EXPECT_EQ(u32(28), 96000u) << "bytes per second";
  EXPECT_EQ(u16(32), 2u);
  EXPECT_EQ(u16(34), 16u);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(u32(40), 10u);
  const std::uint8_t data[] = {0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80};
  EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), data));
}

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = (std::filesystem::temp_directory_path() /
               ("vorintro-output-test-" + std::to_string(::getpid())))
                  .string();
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::size_t Entries() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder_),
                                                  std::filesystem::directory_iterator()));
  }
  std::string folder_;
};

TEST_F(Folder, OutputAppearsUnderItsNameOnlyWhenCommitted) {
  std::string path = folder_ + "/out.txt", error;
  std::optional<OutputPlace> place = ResolveOutput(path, &error);
  ASSERT_TRUE(place) << error;
  EXPECT_EQ(place->kind, OutputKind::kReplaced);
  {
    OutputFile file;
    ASSERT_TRUE(file.Open(*place, &error)) << error;
    file.Write("half", 4);
    ASSERT_TRUE(file.Finish(&error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(Entries(), 1u);  // the temporary
  }                            // dropped without Publish
  EXPECT_EQ(Entries(), 0u);
  OutputFile file;
  ASSERT_TRUE(file.Open(*place, &error)) << error;
  file.Write("whole", 5);
  ASSERT_TRUE(file.Commit(&error)) << error;
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "whole");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(Folder, UnwritablePlaceIsOneLine) {
  std::string error;
  EXPECT_FALSE(ResolveOutput(folder_ + "/missing/out.wav", &error));
  EXPECT_NE(error.find("missing/out.wav"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST(AreaScaler, WholeFactorsCopyPixels) {
  // 2 x 1 pixels to 6 x 2: each source pixel becomes a 3 x 2 block.
  const std::uint8_t src[] = {10, 20, 30, 200, 100, 0};
  AreaScaler scaler(2, 1, 6, 2);
  std::uint8_t dst[6 * 2 * 3];
  scaler.Scale(src, dst);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 6; ++x) {
      const std::uint8_t* p = dst + (y * 6 + x) * 3;
      const std::uint8_t* s = src + (x / 3) * 3;
      EXPECT_TRUE(std::equal(p, p + 3, s)) << x << "," << y;
    }
  }
}

TEST(AreaScaler, UnevenFactorsAverageCoveredArea) {
  // 3 pixels to 2: output 0 covers source 0 and half of 1.
  const std::uint8_t src[] = {0, 0, 0, 90, 90, 90, 240, 240, 240};
  AreaScaler scaler(3, 1, 2, 1);
  std::uint8_t dst[6];
  scaler.Scale(src, dst);
  EXPECT_EQ(dst[0], 30);   // (0 + 45) / 1.5
  EXPECT_EQ(dst[3], 190);  // (45 + 240) / 1.5
}

TEST(AreaScaler, FlatImageStaysFlatAtTheVideoSizes) {
  struct Size {
    int w, h;
  };
  for (Size from : {Size{320, 200}, Size{720, 400}}) {
    for (Size to : {Size{960, 720}, Size{640, 480}}) {
      std::vector<std::uint8_t> src(static_cast<std::size_t>(from.w) * from.h * 3, 255);
      std::vector<std::uint8_t> dst(static_cast<std::size_t>(to.w) * to.h * 3);
      AreaScaler(from.w, from.h, to.w, to.h).Scale(src.data(), dst.data());
      for (std::uint8_t v : dst) ASSERT_EQ(v, 255) << from.w << " to " << to.w;
    }
  }
}

// Down to a single pixel, however many source pixels each output pixel covers, the weights still
// add up: a flat image stays flat and half white, half black averages to grey.
TEST(AreaScaler, AnySizeDownToOnePixel) {
  struct Size {
    int w, h;
  };
  for (Size from : {Size{320, 200}, Size{720, 400}}) {
    for (Size to : {Size{1, 1}, Size{1, 2}, Size{2, 1}, Size{3, 7}}) {
      SCOPED_TRACE(std::to_string(from.w) + " to " + std::to_string(to.w) + " x " +
                   std::to_string(to.h));
      std::vector<std::uint8_t> src(static_cast<std::size_t>(from.w) * from.h * 3, 200);
      std::vector<std::uint8_t> dst(static_cast<std::size_t>(to.w) * to.h * 3);
      AreaScaler(from.w, from.h, to.w, to.h).Scale(src.data(), dst.data());
      for (std::uint8_t v : dst) ASSERT_EQ(v, 200);
      for (int y = 0; y < from.h; ++y) {  // the left half white, the right black
        std::fill_n(src.begin() + y * from.w * 3, from.w / 2 * 3, 255);
        std::fill_n(src.begin() + (y * from.w + from.w / 2) * 3, from.w / 2 * 3, 0);
      }
      if (to.w == 1) {
        AreaScaler(from.w, from.h, to.w, to.h).Scale(src.data(), dst.data());
        for (std::uint8_t v : dst) EXPECT_NEAR(v, 128, 1);
      }
    }
  }
  std::vector<std::uint8_t> none;
  AreaScaler(320, 200, 0, 0).Scale(none.data(), none.data());  // nothing to write, no fault
}

TEST(Video, FormatByExtension) {
  EXPECT_EQ(VideoFormatForPath("a.mp4"), VideoFormat::kMp4);
  EXPECT_EQ(VideoFormatForPath("dir.x/A.MKV"), VideoFormat::kMatroska);
  EXPECT_EQ(VideoFormatForPath("intro.gif"), VideoFormat::kGif);
  EXPECT_EQ(VideoFormatForPath("intro.avi"), std::nullopt);
  EXPECT_EQ(VideoFormatForPath("mp4"), std::nullopt);
}

// Slots of the mode-13h rate: 125875 of them take exactly 1796 s; each lies within a
// nanosecond of k x 14.268 ms.
TEST(Video, SlotTimesComeFromTheirIndex) {
  FrameRate rate = VideoFrameRate(VideoFormat::kMp4);
  EXPECT_EQ(rate.numerator * 800 * 449, rate.denominator * 25'175'000);
  EXPECT_EQ(SlotOffsetNs(rate, 0), 0);
  EXPECT_EQ(SlotOffsetNs(rate, 125'875), 1'796'000'000'000);
  EXPECT_EQ(SlotOffsetNs(rate, 1), 14'268'123);
  EXPECT_EQ(SlotOffsetNs(VideoFrameRate(VideoFormat::kGif), 3), 60'000'000);
}

// A frame at `time_ns` closes every slot that began before it; those slots show the frame before.
TEST(Video, SlotsArePickedByEmulatedTime) {
  const FrameRate gif = VideoFrameRate(VideoFormat::kGif);  // a slot every 20 ms
  const FrameRate vga = VideoFrameRate(VideoFormat::kMp4);  // slot 1 at 14,268,123 ns
  constexpr std::int64_t kMs = 1'000'000;
  struct Case {
    const char* what;
    FrameRate rate;
    std::int64_t origin_ns, next_slot, time_ns, slots;
  };
  const Case cases[] = {
      {"a frame at the first slot's own time", gif, 0, 0, 0, 0},
      {"just after the first slot began", gif, 0, 0, 1, 1},
      {"at the second slot's time", gif, 0, 0, 20 * kMs, 1},
      {"just after it", gif, 0, 0, 20 * kMs + 1, 2},
      {"from a later slot on", gif, 0, 1, 20 * kMs, 0},
      {"a long hold closes many slots", gif, 0, 1, 60 * kMs + 1, 3},
      {"slots count from the first frame's time", gif, 5 * kMs, 0, 25 * kMs, 1},
      {"and just after", gif, 5 * kMs, 0, 25 * kMs + 1, 2},
      {"the VGA rate, at slot 1", vga, 0, 0, 14'268'123, 1},
      {"the VGA rate, just after slot 1", vga, 0, 0, 14'268'124, 2},
      {"a frame before the next slot", vga, 0, 2, 28'536'246, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SlotsBefore(c.rate, c.origin_ns, c.next_slot, c.time_ns), c.slots) << c.what;
  }
}

}  // namespace
}  // namespace host
