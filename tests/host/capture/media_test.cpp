// The smaller pieces of the recorder: WAV files, finished-name output files, the video's
// scaler, slot timing, threads and the Matroska stream of its pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/capture/raw_matroska.h"
#include "host/capture/video.h"
#include "host/capture/wav.h"
#include "host/common/output_file.h"
#include "host/common/scaler.h"
#include "support/scratch_dir.h"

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
  std::size_t Entries() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder_),
                                                  std::filesystem::directory_iterator()));
  }
  vorintro_testing::ScratchFolder scratch_{"output-test"};
  std::string folder_ = scratch_.path().string();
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

// A sequence published over an earlier one: a file that is there as it is stays (the same
// inode); any other, the link, the FIFO (not waited on) and the one with other permissions,
// are replaced; a name of the sequence this run did not write goes.
TEST_F(Folder, AStagedSequenceReplacesWhatDiffersAndKeepsWhatIsThere) {
  namespace fs = std::filesystem;
  auto write = [](const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  };
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const fs::path folder = folder_;
  write(folder / "1.seq", "same");
  write(folder / "2.seq", "older");
  write(folder / "other.txt", "same");
  ASSERT_EQ(::symlink("other.txt", (folder / "3.seq").c_str()), 0);
  ASSERT_EQ(::mkfifo((folder / "4.seq").c_str(), 0644), 0);
  write(folder / "5.seq", "same");
  fs::permissions(folder / "5.seq", fs::perms::owner_read, fs::perm_options::replace);
  write(folder / "6.seq", "not written this time");
  struct stat before {};
  ASSERT_EQ(::stat((folder / "1.seq").c_str(), &before), 0);

  std::string error;
  std::optional<OutputPlace> place = ResolveOutputFolder(folder_, &error);
  ASSERT_TRUE(place) << error;
  StagedFolder staged;
  auto sequence = [](const std::string& name) { return name.ends_with(".seq"); };
  ASSERT_TRUE(staged.Open(*place, sequence, &error)) << error;
  for (const char* name : {"1.seq", "2.seq", "3.seq", "4.seq", "5.seq"}) {
    write(fs::path(staged.staging()) / name, "same");
  }
  write(fs::path(staged.staging()) / "2.seq", "newer");
  ASSERT_TRUE(staged.Publish(&error)) << error;

  struct stat info {};
  ASSERT_EQ(::stat((folder / "1.seq").c_str(), &info), 0);
  EXPECT_EQ(info.st_ino, before.st_ino);
  EXPECT_EQ(read(folder / "2.seq"), "newer");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "3.seq")));
  EXPECT_EQ(read(folder / "other.txt"), "same");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "4.seq")));
  EXPECT_NE(fs::status(folder / "5.seq").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_FALSE(fs::exists(folder / "6.seq"));
  for (const char* name : {"1.seq", "3.seq", "4.seq", "5.seq"})
    EXPECT_EQ(read(folder / name), "same");
  EXPECT_EQ(Entries(), 6u);  // five of the sequence and other.txt: no staging folder left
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

// The encoder takes a few threads, the pictures' workers the rest (a few), on any machine.
TEST(Video, ThreadsShareTheProcessors) {
  struct Case {
    VideoFormat format;
    int processors;
    VideoThreads threads;
  };
  const Case cases[] = {
      {VideoFormat::kMp4, 0, {1, 1}},  {VideoFormat::kMp4, 1, {1, 1}},
      {VideoFormat::kMp4, 2, {1, 2}},  {VideoFormat::kMp4, 6, {2, 4}},
      {VideoFormat::kMp4, 15, {4, 4}}, {VideoFormat::kMatroska, 64, {4, 4}},
      {VideoFormat::kGif, 1, {1, 1}},  {VideoFormat::kGif, 15, {2, 1}},
  };
  for (const Case& c : cases) {
    VideoThreads got = VideoThreadsFor(c.format, c.processors);
    EXPECT_EQ(got.picture_workers, c.threads.picture_workers) << c.processors;
    EXPECT_EQ(got.encoder_threads, c.threads.encoder_threads) << c.processors;
  }
}

// An EBML variable-length integer at `at`: its value and its length, all ones kept as -1
// ("unknown").
std::pair<std::int64_t, std::size_t> ReadVint(const std::vector<std::uint8_t>& bytes,
                                              std::size_t at) {
  std::size_t length = 1;
  while (length <= 8 && !(bytes.at(at) & (0x80 >> (length - 1)))) ++length;
  std::uint64_t value = bytes[at] & (0xFFu >> length);
  bool ones = value == (0xFFu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    value = value << 8 | bytes.at(at + i);
    ones = ones && bytes[at + i] == 0xFF;
  }
  return {ones ? -1 : static_cast<std::int64_t>(value), length};
}

// A picture's Cluster says its own size, the picture's bytes included, whatever the size's
// length; its time is in microseconds, rounded.
TEST(RawMatroska, BlockHeaderSizesItsClusterAndTimesItInMicroseconds) {
  struct Case {
    std::size_t picture_bytes;
    std::int64_t time_ns, ticks;
  };
  // Sizes on each side of a length's last value (126 in one byte, 16,382 in two).
  const Case cases[] = {
      {0, 0, 0},
      {117, 500, 1},
      {118, 500, 1},
      {16'371, 14'268'123, 14'268},
      {16'372, 14'268'123, 14'268},
      {1'036'800, 20'033'631'740, 20'033'632},
      {100, 499, 0},
      {307'456, -5, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> head = RawMatroskaBlockHeader(c.time_ns, c.picture_bytes);
    ASSERT_GE(head.size(), 8u);
    EXPECT_EQ((std::vector<std::uint8_t>(head.begin(), head.begin() + 4)),
              (std::vector<std::uint8_t>{0x1F, 0x43, 0xB6, 0x75}));
    auto [cluster, cluster_length] = ReadVint(head, 4);
    std::size_t body = 4 + cluster_length;
    EXPECT_EQ(cluster, static_cast<std::int64_t>(head.size() - body + c.picture_bytes))
        << c.picture_bytes;
    ASSERT_EQ(head.at(body), 0xE7);  // the cluster's time
    auto [time_length, time_length_length] = ReadVint(head, body + 1);
    std::int64_t ticks = 0;
    for (std::int64_t i = 0; i < time_length; ++i) {
      ticks = ticks << 8 | head.at(body + 1 + time_length_length + static_cast<std::size_t>(i));
    }
    EXPECT_EQ(ticks, c.ticks) << c.time_ns;
    std::size_t block = body + 1 + time_length_length + static_cast<std::size_t>(time_length);
    ASSERT_EQ(head.at(block), 0xA3);
    auto [block_size, block_length] = ReadVint(head, block + 1);
    EXPECT_EQ(block_size, static_cast<std::int64_t>(4 + c.picture_bytes));
    EXPECT_EQ(head.size(), block + 1 + block_length + 4);
    EXPECT_EQ(head.back(), 0x80);  // a key frame
  }
}

TEST(RawMatroska, HeaderOpensASegmentOfUnknownSize) {
  std::vector<std::uint8_t> head = RawMatroskaHeader({960, 720, {'I', '4', '2', '0'}, 14'268'123});
  ASSERT_EQ(head.at(0), 0x1A);
  auto [ebml, ebml_length] = ReadVint(head, 4);
  std::size_t segment = 4 + ebml_length + static_cast<std::size_t>(ebml);
  EXPECT_EQ((std::vector<std::uint8_t>(head.begin() + static_cast<std::ptrdiff_t>(segment),
                                       head.begin() + static_cast<std::ptrdiff_t>(segment) + 4)),
            (std::vector<std::uint8_t>{0x18, 0x53, 0x80, 0x67}));
  EXPECT_EQ(ReadVint(head, segment + 4).first, -1);
  std::string text(head.begin(), head.end());
  EXPECT_NE(text.find("V_UNCOMPRESSED"), std::string::npos);
  EXPECT_NE(text.find("I420"), std::string::npos);
}

}  // namespace
}  // namespace host
