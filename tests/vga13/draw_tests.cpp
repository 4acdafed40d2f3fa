// The mode switch, the pixel write and the block copies, seen in the emulated framebuffer and in
// plain buffers.
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <ostream>
#include <vector>

#include "machine_fixture.h"

namespace {

constexpr int kSegmentBytes = 65536;  // the framebuffer's segment: 64,000 pixels and the rest
// Not zero, so that a zero written by a drawing routine can be told from an untouched byte.
constexpr std::uint8_t kBackground = 0xEE;

// An image record of `width` x `height` whose pixels run 0, 1, 2, ... (mod 256) row by row, so
// that pixel 0 has value 0 and every row differs from its neighbours.
std::vector<std::uint8_t> MakeImage(std::uint16_t width, std::uint16_t height) {
  // The header holds width and height as 16-bit values, low byte first: a width of 400 (0x190) is
  // stored as 0x90, 0x01.
  std::vector<std::uint8_t> image(vga13::kImageHeaderBytes + std::size_t{width} * height);
  image[0] = static_cast<std::uint8_t>(width);
  image[1] = static_cast<std::uint8_t>(width >> 8);
  image[2] = static_cast<std::uint8_t>(height);
  image[3] = static_cast<std::uint8_t>(height >> 8);
  for (std::size_t i = 4; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i - 4);
  return image;
}

class DrawTest : public Mode13hTest {
 protected:
  // The base constructor has already switched the mode, which clears the screen, so the fill has
  // to come afterwards. It also covers the 1,536 bytes past the last pixel, where a stray write
  // would then be visible.
  DrawTest() { std::memset(framebuffer(), kBackground, kSegmentBytes); }

  // Copies the whole segment rather than the 64,000 visible bytes, so that comparisons also catch
  // writes beyond the screen.
  std::vector<std::uint8_t> Segment() const {
    return {machine_.graphics_memory(), machine_.graphics_memory() + kSegmentBytes};
  }
  static std::vector<std::uint8_t> Background() {
    return std::vector<std::uint8_t>(kSegmentBytes, kBackground);
  }
  // The segment after drawing `image` at (x, y) pixel by pixel, keeping what lies on the screen.
  static std::vector<std::uint8_t> Expected(const std::vector<std::uint8_t>& image, int x, int y) {
    std::vector<std::uint8_t> segment = Background();
    const int width = vga13::ImageWidth(image.data());
    const int height = vga13::ImageHeight(image.data());
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        // The sums are made in int, so extreme positions do not wrap: x = -32768 with column 65534
        // gives 32766, which is off the screen.
        const int sx = x + c, sy = y + r;
        if (sx >= 0 && sx < 320 && sy >= 0 && sy < 200) {
          // Clipping skips pixels but does not shift the source index. At x = -3, screen column 0
          // takes column 3 of the image.
          segment[sy * 320 + sx] = image[4 + static_cast<std::size_t>(r) * width + c];
        }
      }
    }
    return segment;
  }
};

// --- SetVideoMode and PutPixel ---------------------------------------------------------------

TEST_F(DrawTest, SetVideoModeSwitchesThroughTheBios) {
  // The fixture starts in graphics mode, so going to text first makes the second call a real
  // change of mode. The constructor's fill is still there before the first switch, which gives the
  // check for zeros below something to detect.
  vga13::SetVideoMode(vga13::kModeText);
  EXPECT_EQ(machine_.mode(), platform::kModeText);
  vga13::SetVideoMode(vga13::kModeGraphics);
  EXPECT_EQ(machine_.mode(), platform::kModeGraphics);
  // The BIOS gives an empty screen; the routine adds nothing to the switch.
  EXPECT_TRUE(std::all_of(machine_.graphics_memory(), machine_.graphics_memory() + 64000,
                          [](std::uint8_t b) { return b == 0; }));
}

struct PixelCase {
  std::int16_t x, y;
  // On the screen this is y * 320 + x; for (100, 50) that is 16,000 + 100 = 16,100.
  int offset;  // the byte written, or -1 for none
};
// GoogleTest prints the parameter of a failing case through this operator.
std::ostream& operator<<(std::ostream& os, const PixelCase& c) {
  return os << "(" << c.x << ", " << c.y << ")";
}

class PutPixelTest : public DrawTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(PutPixelTest, WritesOnlyOnTheScreen) {
  const PixelCase c = GetParam();
  // Colour 0 has to be written like any other. The second pass hits the same position, so the
  // expected segment again differs from the background in one byte at most.
  for (std::uint8_t colour : {std::uint8_t{0x5A}, std::uint8_t{0}}) {
    vga13::PutPixel(c.x, c.y, colour);
    std::vector<std::uint8_t> expected = Background();
    if (c.offset >= 0) expected[c.offset] = colour;
    ASSERT_EQ(Segment(), expected) << "colour " << int{colour};
  }
}

// Several rejected positions would still give an offset inside the segment if x and y were not
// checked separately: (320, 0) would land on the first pixel of row 1, (-1, 5) on the last pixel
// of row 4, and (0, 204) at byte 65,280, past the screen.
INSTANTIATE_TEST_SUITE_P(Positions, PutPixelTest,
                         ::testing::Values(PixelCase{0, 0, 0}, PixelCase{319, 199, 63'999},
                                           PixelCase{319, 0, 319}, PixelCase{0, 199, 63'680},
                                           PixelCase{100, 50, 16'100}, PixelCase{320, 0, -1},
                                           PixelCase{-1, 5, -1}, PixelCase{5, -1, -1},
                                           PixelCase{0, 200, -1}, PixelCase{-32768, -32768, -1},
                                           PixelCase{32767, 32767, -1}, PixelCase{0, 204, -1}));

// --- DrawImage -------------------------------------------------------------------------------

TEST_F(DrawTest, DrawImageOfTheLogoChangesExactlyItsRectangleZerosIncluded) {
  const std::vector<std::uint8_t> logo = MakeImage(196, 45);
  // The offset 24,378 is 76 * 320 + 58, which puts the top left corner at (58, 76). With 196
  // columns and 45 rows the image ends at column 253 and row 120.
  vga13::DrawImage(logo.data(), framebuffer() + 24'378, 320);

  const std::vector<std::uint8_t> segment = Segment();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = y >= 76 && y <= 120 && x >= 58 && x <= 253;
      const std::uint8_t want = inside ? logo[4 + (y - 76) * 196 + (x - 58)] : kBackground;
      ASSERT_EQ(segment[y * 320 + x], want) << "(" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(segment[76 * 320 + 58], 0);  // pixel 0 of the record is 0, and was copied
  // The loop above stops at the last pixel, so the remainder of the segment is compared here.
  EXPECT_TRUE(std::equal(segment.begin() + 64000, segment.end(), Background().begin() + 64000));
}

TEST_F(DrawTest, DrawImageWritesRowsAStrideApartInAnyBuffer) {
  const std::vector<std::uint8_t> image = MakeImage(3, 2);  // rows 0 1 2 and 3 4 5
  std::array<std::uint8_t, 10> buffer;
  buffer.fill(0xFF);
  // The stride counts from row start to row start: row 0 goes to bytes 1-3 and row 1 to bytes 6-8.
  // The bytes before, between and after them must keep 0xFF.
  vga13::DrawImage(image.data(), buffer.data() + 1, 5);
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 10>{0xFF, 0, 1, 2, 0xFF, 0xFF, 3, 4, 5, 0xFF}));
}

// --- PutImage --------------------------------------------------------------------------------

TEST_F(DrawTest, PutImageStartsEachRowOneScreenRowBelow) {
  const std::vector<std::uint8_t> image = MakeImage(3, 2);
  vga13::PutImage(image.data(), 10, 10);
  std::vector<std::uint8_t> expected = Background();
  // The offsets are written out instead of using Expected(), which gives a check independent of
  // that helper. They are 3210-3212 and 3530-3532.
  const int written[] = {10 * 320 + 10, 10 * 320 + 11, 10 * 320 + 12,
                         11 * 320 + 10, 11 * 320 + 11, 11 * 320 + 12};
  for (int i = 0; i < 6; ++i) expected[written[i]] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(Segment(), expected);
}

struct PlacementCase {
  // The sizes are unsigned and the positions signed, so an image may start left of or above the
  // screen.
  std::uint16_t width, height;
  std::int16_t x, y;
};
std::ostream& operator<<(std::ostream& os, const PlacementCase& c) {
  return os << c.width << " x " << c.height << " at (" << c.x << ", " << c.y << ")";
}

class PutImagePlacementTest : public DrawTest,
                              public ::testing::WithParamInterface<PlacementCase> {};

// An image that does not fit is clipped to the screen: nothing outside the 320 x 200 pixels,
// nor in the rest of the segment, is written.
TEST_P(PutImagePlacementTest, DrawsWhatLiesOnTheScreenAndNothingElse) {
  const PlacementCase c = GetParam();
  const std::vector<std::uint8_t> image = MakeImage(c.width, c.height);
  vga13::PutImage(image.data(), c.x, c.y);
  // Expected() works out the clipped result pixel by pixel. Comparing whole segments checks both
  // the visible part and that nothing else changed.
  EXPECT_EQ(Segment(), Expected(image, c.x, c.y));
}

// At x = 316 a 7-pixel row keeps its first 4 pixels. The 400 x 210 image at (-40, -5) shows its
// columns 40-359 and rows 5-204. The 65,535-pixel row at -32768 crosses the whole screen, which
// takes its columns 32,768-33,087.
INSTANTIATE_TEST_SUITE_P(
    Placements, PutImagePlacementTest,
    ::testing::Values(PlacementCase{196, 45, 58, 76},    // the logo's place
                      PlacementCase{320, 200, 0, 0},     // the whole screen
                      PlacementCase{7, 5, 313, 195},     // exactly into the corner
                      PlacementCase{7, 5, 316, 10},      // past the right edge
                      PlacementCase{7, 5, -3, 10},       // past the left edge
                      PlacementCase{7, 5, 10, 197},      // past the bottom
                      PlacementCase{7, 5, 10, -2},       // past the top
                      PlacementCase{400, 210, -40, -5},  // over every edge
                      PlacementCase{7, 5, 320, 0},       // wholly off the screen
                      PlacementCase{7, 5, -7, 0}, PlacementCase{7, 5, 0, 200},
                      PlacementCase{7, 5, 0, -5}, PlacementCase{7, 5, -32768, 32767},
                      PlacementCase{65535, 1, -32768, 0}));  // wider than any position

// --- CopyBlock -------------------------------------------------------------------------------

std::array<std::uint8_t, 20> Counting() {
  // Each byte equals its own index, so a value found after a copy tells where it came from.
  std::array<std::uint8_t, 20> bytes;
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

TEST_F(DrawTest, CopyBlockWithStridesEqualToWidthCopiesContiguousBytes) {
  const std::array<std::uint8_t, 20> source = Counting();
  std::array<std::uint8_t, 20> destination;
  destination.fill(0xFF);
  // The arguments are source, source stride, width, height, destination and destination stride.
  // Three rows of 5 make 15 bytes, so bytes 15-19 must keep 0xFF.
  vga13::CopyBlock(source.data(), 5, 5, 3, destination.data(), 5);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(destination[i], i < 15 ? i : 0xFF) << "byte " << i;
}

TEST_F(DrawTest, CopyBlockMovesARectangleBetweenStrides) {
  // A 6 x 3 block out of a buffer with rows of 7, onto the screen at (100, 20).
  std::vector<std::uint8_t> source(7 * 3);
  // Counting from 1 makes the 21 bytes distinct. The seventh byte of each row (7, 14 and 21) lies
  // outside the 6-wide block and must not reach the screen.
  std::iota(source.begin(), source.end(), std::uint8_t{1});
  vga13::CopyBlock(source.data(), 7, 6, 3, framebuffer() + 20 * 320 + 100, 320);
  std::vector<std::uint8_t> expected = Background();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 6; ++c) expected[(20 + r) * 320 + 100 + c] = source[r * 7 + c];
  }
  EXPECT_EQ(Segment(), expected);
}

TEST_F(DrawTest, CopyBlockOfOverlappingRowsCopiesEachRowWholeFromFirstToLast) {
  // Destination one byte after the source: row 1 reads what row 0 has just written.
  std::array<std::uint8_t, 20> bytes = Counting();
  // Row 0 moves 0 1 2 3 to bytes 1-4 and so overwrites byte 4 with 3. Row 1 then reads 3 5 6 7
  // from bytes 4-7 and puts them at bytes 5-8. Copying byte by byte upwards within a row would
  // instead repeat the first value, and taking the last row first would put 4 at byte 5.
  vga13::CopyBlock(bytes.data(), 4, 4, 2, bytes.data() + 1, 4);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 20>{0,  0,  1,  2,  3,  3,  5,  6,  7,  9,
                                                 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
  // Destination one byte before the source.
  bytes = Counting();
  // In this direction row 0 writes bytes 0-3 and row 1 still finds its source, bytes 5-8,
  // unchanged. Byte 8 is read but not written, so the value 8 appears twice.
  vga13::CopyBlock(bytes.data() + 1, 4, 4, 2, bytes.data(), 4);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 20>{1,  2,  3,  4,  5,  6,  7,  8,  8,  9,
                                                 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

// --- ShiftRowsLeft ---------------------------------------------------------------------------

struct ShiftCase {
  // Rows lie directly one after another, so row r starts at byte r * row_length.
  std::uint16_t row_length, shift, rows;
  std::array<std::uint8_t, 16> after;  // the 16 bytes that start at 0, 1, ..., 15
};
std::ostream& operator<<(std::ostream& os, const ShiftCase& c) {
  return os << "rowLength " << c.row_length << ", shift " << c.shift << ", rows " << c.rows;
}

class ShiftRowsLeftTest : public DrawTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(ShiftRowsLeftTest, MovesEachRowLeftAndKeepsItsLastBytes) {
  const ShiftCase c = GetParam();
  std::array<std::uint8_t, 20> bytes = Counting();  // bytes 16-19 must survive
  vga13::ShiftRowsLeft(bytes.data(), c.row_length, c.shift, c.rows);
  // The expected array covers the first 16 bytes; the guard bytes behind them are checked
  // separately.
  EXPECT_TRUE(std::equal(c.after.begin(), c.after.end(), bytes.begin()));
  EXPECT_EQ(bytes[16], 16);
  EXPECT_EQ(bytes[19], 19);
}

// The same values as the first 16 bytes of Counting(), for the cases in which nothing may move.
constexpr std::array<std::uint8_t, 16> kUnchanged = {0, 1, 2,  3,  4,  5,  6,  7,
                                                     8, 9, 10, 11, 12, 13, 14, 15};

// In the first case each row of 8 moves its bytes 3-7 to the front, while its last 3 bytes stay:
// 0-7 becomes 3 4 5 6 7 5 6 7. Three rows of 5 cover 15 bytes, so byte 15 keeps its value there.
INSTANTIATE_TEST_SUITE_P(
    Shifts, ShiftRowsLeftTest,
    ::testing::Values(ShiftCase{8, 3, 2, {3, 4, 5, 6, 7, 5, 6, 7, 11, 12, 13, 14, 15, 13, 14, 15}},
                      ShiftCase{
                          16, 5, 1, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 11, 12, 13, 14, 15}},
                      ShiftCase{4, 1, 4, {1, 2, 3, 3, 5, 6, 7, 7, 9, 10, 11, 11, 13, 14, 15, 15}},
                      ShiftCase{5, 2, 3, {2, 3, 4, 3, 4, 7, 8, 9, 8, 9, 12, 13, 14, 13, 14, 15}},
                      ShiftCase{8, 0, 2, kUnchanged},  // shift 0
                      ShiftCase{8, 8, 2, kUnchanged},  // shift = rowLength
                      ShiftCase{8, 9, 2, kUnchanged},  // shift > rowLength: left alone
                      ShiftCase{8, 3, 0, kUnchanged},  // no rows
                      ShiftCase{0, 0, 16, kUnchanged}));

TEST_F(DrawTest, ShiftRowsLeftScrollsTheScreen) {
  std::vector<std::uint8_t> expected(kSegmentBytes);
  for (int i = 0; i < 64000; ++i)
    framebuffer()[i] = expected[i] = static_cast<std::uint8_t>(i % 251);
  // The pattern repeats after 251 bytes, not after 320, so neighbouring rows differ and a pixel
  // taken from the wrong row would show.
  vga13::ShiftRowsLeft(framebuffer(), 320, 1, 200);
  // The off-screen bytes are taken from the segment itself, so the comparison below concerns the
  // 64,000 pixels.
  std::copy(framebuffer() + 64000, framebuffer() + kSegmentBytes, expected.begin() + 64000);
  for (int y = 0; y < 200; ++y) {
    // Moves 319 pixels one place left, and column 319 keeps its old value. std::copy may overlap
    // here because the destination begins before the source.
    std::copy(expected.begin() + y * 320 + 1, expected.begin() + y * 320 + 320,
              expected.begin() + y * 320);
  }
  EXPECT_EQ(Segment(), expected);
}

// --- Empty blocks ----------------------------------------------------------------------------

struct EmptyCase {
  const char* name;
  // A plain function pointer is enough because the lambdas capture nothing. The PutImage cases
  // ignore the argument, since that routine addresses the screen itself.
  void (*draw)(std::uint8_t* framebuffer);
};

// One dimension is zero while the other is not, so a loop that tests its counter after the first
// pass would be noticed. The CopyBlock cases copy to a place 5 bytes further on, where even a
// single copied byte would change the contents.
const EmptyCase kEmptyCases[] = {
    {"DrawImageHeight0",
     [](std::uint8_t* fb) { vga13::DrawImage(MakeImage(9, 0).data(), fb + 1000, 320); }},
    {"DrawImageWidth0",
     [](std::uint8_t* fb) { vga13::DrawImage(MakeImage(0, 9).data(), fb + 1000, 320); }},
    {"PutImageHeight0", [](std::uint8_t*) { vga13::PutImage(MakeImage(9, 0).data(), 10, 10); }},
    {"PutImageWidth0", [](std::uint8_t*) { vga13::PutImage(MakeImage(0, 9).data(), 10, 10); }},
    {"CopyBlockHeight0", [](std::uint8_t* fb) { vga13::CopyBlock(fb, 320, 50, 0, fb + 5, 320); }},
    {"CopyBlockWidth0", [](std::uint8_t* fb) { vga13::CopyBlock(fb, 320, 0, 50, fb + 5, 320); }},
    {"ShiftRowsLeftRows0", [](std::uint8_t* fb) { vga13::ShiftRowsLeft(fb, 320, 5, 0); }},
};

class EmptyBlockTest : public DrawTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyBlockTest, ChangesNothing) {
  // Neighbouring bytes differ by 7 (mod 256), so a copy to a nearby offset cannot go unseen as it
  // could on a uniform background.
  for (int i = 0; i < 64000; ++i) framebuffer()[i] = static_cast<std::uint8_t>(i * 7);
  const std::vector<std::uint8_t> before = Segment();
  GetParam().draw(framebuffer());
  EXPECT_EQ(Segment(), before);
}

// The case's name becomes part of the test's name, so it must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Blocks, EmptyBlockTest, ::testing::ValuesIn(kEmptyCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Only ShiftRowsLeft waits for the retrace; the other drawing routines touch no port.
TEST_F(DrawTest, DrawingRoutinesNeitherWaitNorTouchPorts) {
  const std::vector<std::uint8_t> image = MakeImage(10, 10);
  AdvanceToElapsed(1'000'000);
  // Logging starts after the mode switch and the advance, so the log holds just what the four
  // calls below do.
  machine_.EnableIoLog(true);
  const std::int64_t start = machine_.now_ns();

  vga13::PutPixel(5, 5, 1);
  vga13::DrawImage(image.data(), framebuffer(), 320);
  vga13::PutImage(image.data(), 100, 100);
  vga13::CopyBlock(framebuffer(), 320, 10, 10, framebuffer() + 50, 320);

  EXPECT_TRUE(machine_.io_log().empty());
  // The emulated clock stands still as well, which rules out a wait that leaves no trace in the
  // log.
  EXPECT_EQ(machine_.now_ns(), start);
}

}  // namespace
