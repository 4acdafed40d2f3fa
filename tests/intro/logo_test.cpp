#include "intro/logo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "intro/scenes.h"
#include "intro_recording.h"
#include "platform/pc.h"
#include "vga13/vga13.h"

namespace intro {
namespace {

using platform::TraceKind;
using testing::TheIntro;
using testing::TickOf;

// The screen with the logo alone on it, at (58, 76).
std::vector<std::uint8_t> LogoAlone() {
  std::vector<std::uint8_t> screen(platform::kGraphicsBytes, 0);
  for (int y = 0; y < LogoHeight; ++y)
    for (int x = 0; x < LogoWidth; ++x)
      screen[(LogoY + y) * 320 + LogoX + x] = LogoImage[4 + y * LogoWidth + x];
  return screen;
}

// Which animation frame a screen shows over the logo: 0 for the logo alone, -1 for anything else.
int AnimationFrameShown(const std::vector<std::uint8_t>& screen) {
  static const std::vector<std::uint8_t> logo = LogoAlone();
  const int f = screen[LogoOffset] - testing::TestFrameColour(0);
  if (f < 1 || f > FrameCount) return screen == logo ? 0 : -1;
  auto expected = logo;
  for (int y = 0; y < testing::kTestFrameHeight; ++y)
    std::fill_n(expected.begin() + LogoOffset + y * 320, testing::kTestFrameWidth,
                static_cast<std::uint8_t>(testing::TestFrameColour(f)));
  return screen == expected ? f : -1;
}

TEST(LogoScene, LogoShowsAloneUnderTheRampOnAClearedScreen) {
  const auto& frames = TheIntro().host.frames;
  const auto scenes = testing::SplitScenes(frames);
  ASSERT_LT(scenes.starfield_end, scenes.logo_end);
  const auto& first = frames[scenes.starfield_end];
  EXPECT_TRUE(*first.screen == LogoAlone()) << "rows 76-120, columns 58-253, nothing else";
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(first.dac[3 * i], i / 5);
    EXPECT_EQ(first.dac[3 * i + 1], i / 4);
    EXPECT_EQ(first.dac[3 * i + 2], i / 5);
  }
}

// The 41 frames, each over its own rectangle only, in order, one a tick, after 91 ticks of the
// logo; then the buffers are released. The 41st is drawn in the tick after the 40th, and the
// frees and the switch back to text mode follow it at once, before the next retrace shows it:
// it is left in the framebuffer.
TEST(LogoScene, FortyOneFramesATickApartThenTheBuffersAreFreed) {
  const auto& rec = TheIntro();
  const auto& frames = rec.host.frames;
  const auto scenes = testing::SplitScenes(frames);

  std::vector<std::int64_t> ticks_shown;  // the tick in which frame f first shows
  int previous = 0;
  for (std::size_t i = scenes.starfield_end; i < scenes.logo_end; ++i) {
    const int f = AnimationFrameShown(*frames[i].screen);
    ASSERT_TRUE(f == previous || f == previous + 1) << "frame " << f << " after " << previous;
    if (f != previous) ticks_shown.push_back(TickOf(frames[i].time_ns));
    previous = f;
  }
  ASSERT_EQ(ticks_shown.size(), std::size_t{FrameCount - 1});
  EXPECT_EQ(AnimationFrameShown(rec.last_graphics), FrameCount);

  const std::int64_t hold = ticks_shown[0] - TickOf(frames[scenes.starfield_end].time_ns);
  EXPECT_TRUE(hold == 91 || hold == 92) << hold;
  for (std::size_t k = 1; k < ticks_shown.size(); ++k)
    EXPECT_EQ(ticks_shown[k], ticks_shown[k - 1] + 1) << "frame " << k + 1;

  std::int64_t back_to_text = -1;
  std::vector<std::int64_t> frees;
  for (const auto& e : rec.host.events) {
    if (e.kind == TraceKind::kFree) {
      EXPECT_EQ(e.size, FrameRecordSize);
      frees.push_back(e.time_ns);
    }
    if (e.kind == TraceKind::kMode && e.mode == platform::kModeText) back_to_text = e.time_ns;
  }
  ASSERT_EQ(frees.size(), std::size_t{FrameCount});
  EXPECT_EQ(TickOf(frees.front()), ticks_shown.back() + 1) << "right after the 41st frame";
  EXPECT_GT(frees.front(), frames[scenes.logo_end - 1].time_ns);
  EXPECT_LE(frees.back(), back_to_text);
  EXPECT_EQ(rec.status, 0);
}

// DrawStarFrame on a record of every shape: one that fits is drawn whole; one that does not is
// clipped to 262 columns, 124 rows and the rows that lie wholly in its 9,556-byte buffer.
// Nothing outside the drawn rectangle changes, not even past the screen's 64,000 bytes.
TEST(DrawStarFrame, ClipsToTheScreenAndTheBuffer) {
  const struct {
    int width, height;
    int columns, rows;  // drawn
  } cases[] = {
      {199, 48, 199, 48},      // 9,552 pixel bytes: the buffer exactly
      {262, 36, 262, 36},      // the widest that fits
      {76, 124, 76, 124},      // the highest that fits
      {263, 10, 262, 10},      // one too wide: the last column is left out
      {10, 125, 10, 124},      // one too high
      {100, 125, 100, 95},     // too many bytes: the rows in the buffer
      {262, 124, 262, 36},     // both limits reached, far too many bytes
      {9552, 1, 262, 1},       // one long row
      {10000, 2, 262, 1},      // the second row starts past the buffer
      {65535, 65535, 262, 1},  // the largest header
      {0, 500, 0, 0},         {5, 0, 0, 0},
  };
  platform::Host host;
  platform::InstantPacer pacer;
  platform::Machine machine(platform::MachineConfig{}, host, pacer);
  platform::Machine::Binding binding(machine);
  vga13::SetVideoMode(vga13::kModeGraphics);
  std::uint8_t* segment = platform::Ptr(platform::kSegGraphics, 0);
  constexpr std::size_t kSegmentBytes = 65536;
  constexpr std::uint8_t kUntouched = 0xEE;

  for (const auto& c : cases) {
    // Exactly the buffer's size, so that a sanitizer catches a read past it.
    std::vector<std::uint8_t> record(FrameRecordSize);
    record[0] = static_cast<std::uint8_t>(c.width);
    record[1] = static_cast<std::uint8_t>(c.width >> 8);
    record[2] = static_cast<std::uint8_t>(c.height);
    record[3] = static_cast<std::uint8_t>(c.height >> 8);
    for (std::size_t i = 4; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7);
    std::fill_n(segment, kSegmentBytes, kUntouched);

    std::vector<std::uint8_t> expected(kSegmentBytes, kUntouched);
    for (int y = 0; y < c.rows; ++y)
      for (int x = 0; x < c.columns; ++x)
        expected[(LogoY + y) * 320 + LogoX + x] = record[4 + std::size_t(y) * c.width + x];

    DrawStarFrame(record.data());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), segment))
        << c.width << " x " << c.height;
  }
}

// A data file of such records plays through to the end.
TEST(DrawStarFrame, AnIntroWithRecordsThatDoNotFitPlaysToTheEnd) {
  const std::pair<int, int> shapes[] = {{263, 10}, {10, 125}, {262, 124}, {65535, 65535}, {0, 9}};
  std::string file;
  for (int f = 0; f < FrameCount; ++f) {
    std::string record(FrameRecordSize, static_cast<char>(f));
    const auto [width, height] = shapes[f % std::size(shapes)];
    record[0] = static_cast<char>(width & 0xFF);
    record[1] = static_cast<char>(width >> 8);
    record[2] = static_cast<char>(height & 0xFF);
    record[3] = static_cast<char>(height >> 8);
    file += record;
  }
  auto run = testing::RecordIntro(file);
  EXPECT_EQ(run->status, 0);
  int frees = 0;
  for (const auto& e : run->host.events) frees += e.kind == TraceKind::kFree;
  EXPECT_EQ(frees, FrameCount);
}

#ifdef VORINTRO_BUILT_DATA_FILE
// The intro's own frames all fit, and the last of them is what the scene leaves in the
// framebuffer.
TEST(LogoScene, TheBuiltFramesPlayAndTheLastStays) {
  std::ifstream in(VORINTRO_BUILT_DATA_FILE, std::ios::binary);
  ASSERT_TRUE(in) << VORINTRO_BUILT_DATA_FILE;
  const std::string file{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GE(file.size(), std::size_t{FrameCount} * FrameRecordSize);
  for (int f = 1; f <= FrameCount; ++f) {
    const auto* record =
        reinterpret_cast<const std::uint8_t*>(file.data()) + (f - 1) * FrameRecordSize;
    EXPECT_LE(vga13::ImageWidth(record), FrameMaxWidth) << f;
    EXPECT_LE(vga13::ImageHeight(record), FrameMaxHeight) << f;
    EXPECT_LE(vga13::ImageRecordBytes(record), std::size_t{FrameRecordSize}) << f;
  }

  auto run = testing::RecordIntro(file);
  ASSERT_EQ(run->status, 0);
  const auto* record =
      reinterpret_cast<const std::uint8_t*>(file.data()) + (FrameCount - 1) * FrameRecordSize;
  const int width = vga13::ImageWidth(record), height = vga13::ImageHeight(record);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      ASSERT_EQ(run->last_graphics[LogoOffset + y * 320 + x], record[4 + y * width + x])
          << x << ", " << y;
}
#endif

}  // namespace
}  // namespace intro
