/*
 * Writes palette images as PNG data, one directly in memory and others as numbered files, and
 * takes the bytes apart again to compare them with what went in. The reading side splits the data
 * into chunks and inflates the joined IDAT with zlib, so palette and pixels are checked without
 * the project's own code. The sequence tests submit frames first and call Finish before looking at
 * the folder, because Finish is where success or a write error is reported.
 */
#include "host/capture/png_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "support/scratch_dir.h"

namespace host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// PNG stores its integers high byte first. Four bytes must exist from `at` on, as nothing checks
// the range here.
std::uint32_t Be32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The chunks of a PNG file by type (IDAT chunks joined), after checking the signature.
std::map<std::string, Bytes> Chunks(const Bytes& png) {
  std::map<std::string, Bytes> chunks;
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
  // Chunks start behind the 8-byte signature. Each takes 12 bytes besides its data: length, type
  // and a trailing CRC, which is stepped over without being compared.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    std::uint32_t length = Be32(png, at);
    std::string type(png.begin() + at + 4, png.begin() + at + 8);
    Bytes& data = chunks[type];
    data.insert(data.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    at += 12 + length;
  }
  return chunks;
}

// The image's palette indices: the inflated IDAT, each row after its filter byte (which must
// be 0, none, for the comparison to be simple; libpng picks none for palette images).
Bytes Indices(const Bytes& idat, int width, int height) {
  // Every row carries one filter byte ahead of its pixels, so a 7 x 3 image inflates to 8 x 3 = 24
  // bytes.
  Bytes raw(static_cast<std::size_t>(width + 1) * height);
  uLongf size = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &size, idat.data(), idat.size()), Z_OK);
  Bytes out;
  for (int y = 0; y < height; ++y) {
    EXPECT_EQ(raw[static_cast<std::size_t>(y) * (width + 1)], 0) << "filter of row " << y;
    // The extra 1 skips the filter byte: with width 7, row 2 has its pixels from byte 2 x 8 + 1 =
    // 17.
    auto row = raw.begin() + static_cast<std::ptrdiff_t>(y) * (width + 1) + 1;
    out.insert(out.end(), row, row + width);
  }
  return out;
}

TEST(IndexedPng, PaletteIsTheDacAndPixelsAreIndices) {
  IndexedImage image{7, 3, {}};
  // The indices run from 0 to 240 in steps of 12, so they are all different and fit a byte.
  for (int i = 0; i < 21; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 12));
  std::array<std::uint8_t, platform::kDacBytes> dac;
  // DAC components have six bits, so the values wrap after 63.
  for (int i = 0; i < platform::kDacBytes; ++i) dac[i] = static_cast<std::uint8_t>(i % 64);
  Bytes png;
  std::string error;
  ASSERT_TRUE(EncodeIndexedPng(image, dac.data(), png, &error)) << error;
  std::map<std::string, Bytes> chunks = Chunks(png);
  const Bytes& ihdr = chunks["IHDR"];
  ASSERT_EQ(ihdr.size(), 13u);
  EXPECT_EQ(Be32(ihdr, 0), 7u);
  EXPECT_EQ(Be32(ihdr, 4), 3u);
  EXPECT_EQ(ihdr[8], 8) << "bit depth";
  EXPECT_EQ(ihdr[9], 3) << "colour type: indexed";
  const Bytes& plte = chunks["PLTE"];
  ASSERT_EQ(plte.size(), 768u);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(plte[i], Dac6To8(dac[i])) << i;
  // Unlike the [] lookups above, count does not insert an empty entry for a missing chunk.
  EXPECT_EQ(chunks.count("tRNS"), 0u);
  EXPECT_EQ(Indices(chunks["IDAT"], 7, 3), image.pixels);
}

class FrameFolder : public ::testing::Test {
 protected:
  Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  vorintro_testing::ScratchFolder scratch_{"frames-test"};
  std::string folder_ = scratch_.path().string();
};

TEST_F(FrameFolder, NumberedFilesOneFramePerRetrace) {
  std::vector<std::uint8_t> pixels(platform::kGraphicsBytes, 0);
  std::array<std::uint8_t, platform::kDacBytes> dac{};
  Font font;
  {
    FrameSequenceWriter writer(folder_, font, 3);
    platform::Frame frame;
    frame.mode = platform::kModeGraphics;
    frame.pixels = pixels.data();
    frame.dac = dac.data();
    // Frames 1-3 alike, 4 with a pixel set, 5 like 4, 6 with another palette.
    for (int n = 1; n <= 6; ++n) {
      // Pixel 321 is row 1, column 1 of a 320-pixel row. The buffers are edited in place between
      // submits, so the comparisons below rely on earlier frames keeping their old contents.
      if (n == 4) pixels[321] = 9;
      // Component 27 is the red of colour 9, the colour of the pixel set at frame 4. Its 63 is the
      // six-bit maximum and reads back as 255.
      if (n == 6) dac[9 * 3] = 63;
      frame.n = n;
      writer.Submit(frame);
    }
    std::string error;
    ASSERT_TRUE(writer.Finish(&error)) << error;
    EXPECT_EQ(writer.last_frame(), 6);
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no guaranteed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"000001.png", "000002.png", "000003.png", "000004.png",
                                             "000005.png", "000006.png"}));
  auto file = [&](int n) { return Read(FrameFileName(folder_, n)); };
  EXPECT_EQ(file(1), file(3));
  EXPECT_NE(file(3), file(4));
  EXPECT_EQ(file(4), file(5));
  EXPECT_NE(file(5), file(6));
  std::map<std::string, Bytes> chunks = Chunks(file(4));
  Bytes indices = Indices(chunks["IDAT"], 320, 200);
  EXPECT_EQ(indices[321], 9);
  EXPECT_EQ(Chunks(file(6))["PLTE"][27], 255);
}

TEST_F(FrameFolder, UnwritableFolderIsReported) {
  std::string missing = folder_ + "/no/such/folder";
  std::vector<std::uint8_t> pixels(platform::kGraphicsBytes, 0);
  std::array<std::uint8_t, platform::kDacBytes> dac{};
  Font font;
  FrameSequenceWriter writer(missing, font, 1);
  platform::Frame frame;
  frame.n = 1;
  frame.mode = platform::kModeGraphics;
  frame.pixels = pixels.data();
  frame.dac = dac.data();
  writer.Submit(frame);
  std::string error;
  // Submit hands back no result here, so the failure shows up in Finish, with the file's name in
  // the message.
  EXPECT_FALSE(writer.Finish(&error));
  EXPECT_NE(error.find("000001.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace host
