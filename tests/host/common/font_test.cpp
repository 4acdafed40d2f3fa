#include "host/common/font.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "host/common/font_file.h"
#include "support/scratch_dir.h"

namespace host {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Glyph g of the fixtures: every row is g, so a glyph tells which index it came from.
void PutGlyphs(Bytes& out, int count) {
  for (int g = 0; g < count; ++g) out.insert(out.end(), 16, static_cast<std::uint8_t>(g));
}

Bytes Psf1(int glyphs, std::uint8_t mode = 0) {
  Bytes out = {0x36, 0x04, mode, 16};
  PutGlyphs(out, glyphs);
  return out;
}

// A PSF2 font of `glyphs` 8x16 glyphs; with a table, glyph g lists `table[g]` (UTF-8 text,
// in which "\xFE" starts a sequence) and each entry ends with FFh.
Bytes Psf2(int glyphs, const std::vector<std::string>* table = nullptr, int height = 16) {
  Bytes out = {0x72, 0xB5, 0x4A, 0x86};
  Put32(out, 0);   // version
  Put32(out, 32);  // header size
  Put32(out, table ? 1 : 0);
  Put32(out, static_cast<std::uint32_t>(glyphs));
  Put32(out, static_cast<std::uint32_t>(height));  // bytes per glyph
  Put32(out, static_cast<std::uint32_t>(height));
  Put32(out, 8);
  for (int g = 0; g < glyphs; ++g) out.insert(out.end(), height, static_cast<std::uint8_t>(g));
  if (table) {
    for (const std::string& entry : *table) {
      out.insert(out.end(), entry.begin(), entry.end());
      out.push_back(0xFF);
    }
  }
  return out;
}

TEST(PsfFont, Version1WithoutTableIsInCodePageOrder) {
  std::string error;
  std::optional<Font> font = Font::FromPsf(Psf1(256), &error);
  ASSERT_TRUE(font) << error;
  for (int code : {0, 0x41, 0xC4, 0xFF}) {
    EXPECT_EQ(font->GlyphRow(static_cast<std::uint8_t>(code), 7), code);
  }
}

// A Unicode font in its own order: each code page 437 code finds its glyph by code point.
TEST(PsfFont, Version2TableMapsCodePage437ThroughUnicode) {
  std::vector<std::string> table = {
      "\xE2\x96\x91",  // glyph 0: U+2591 light shade, CP437 B0h
      "A",             // glyph 1: 'A'
      "\xE2\x94\x80\xFE"
      "A\xCC\x80",     // glyph 2: U+2500 (C4h), then a sequence to ignore
      "\xE2\x98\xBA",  // glyph 3: U+263A, CP437 01h
  };
  std::string error;
  std::optional<Font> font = Font::FromPsf(Psf2(4, &table), &error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->GlyphRow(0xB0, 0), 0);
  EXPECT_EQ(font->GlyphRow('A', 0), 1);
  EXPECT_EQ(font->GlyphRow(0xC4, 0), 2);
  EXPECT_EQ(font->GlyphRow(0x01, 0), 3);
  EXPECT_EQ(font->GlyphRow('B', 0), 0) << "a code the font lacks is blank";
}

TEST(PsfFont, Version1TableOf16BitEntries) {
  Bytes data = Psf1(256, 0x02);
  // Glyph 0 lists 'Z'; every other glyph lists nothing. Glyph 1 has a sequence (FFFEh) of 'Z'.
  auto put16 = [&](std::uint16_t v) {
    data.push_back(static_cast<std::uint8_t>(v));
    data.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  put16('Z');
  put16(0xFFFF);
  put16(0xFFFE);
  put16('Z');
  put16(0xFFFF);
  for (int g = 2; g < 256; ++g) put16(0xFFFF);
  std::string error;
  std::optional<Font> font = Font::FromPsf(data, &error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->GlyphRow('Z', 3), 0);
  EXPECT_EQ(font->GlyphRow('Y', 3), 0);
}

TEST(PsfFont, MalformedFontsAreRefusedWithAReason) {
  std::vector<std::string> one = {"A"};
  Bytes bad_utf8 = Psf2(1, &one);
  bad_utf8[bad_utf8.size() - 2] = 0xC3;  // a lead byte cut by the terminator
  Bytes huge_count = Psf2(1);
  huge_count[16] = huge_count[17] = huge_count[18] = huge_count[19] = 0xFF;
  Bytes big_header = Psf2(1);
  big_header[8] = 0xFF, big_header[9] = 0xFF;
  Bytes wrong_charsize = Psf2(256);
  wrong_charsize[20] = 17;
  Bytes cut_table = Psf2(2, &one);  // two glyphs, one table entry
  Bytes psf1_cut = Psf1(256);
  psf1_cut.pop_back();
  struct Case {
    const char* what;
    Bytes data;
  };
  const Case cases[] = {
      {"empty", {}},
      {"not a font", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"psf1 header only", {0x36, 0x04, 0x00, 16}},
      {"psf1 glyphs cut", psf1_cut},
      {"psf1 8x14", {0x36, 0x04, 0x00, 14}},
      {"psf1 table missing", Psf1(256, 0x02)},
      {"psf2 8x8", Psf2(256, nullptr, 8)},
      {"psf2 no glyphs", Psf2(0)},
      {"psf2 glyph count past the end", huge_count},
      {"psf2 header size past the end", big_header},
      {"psf2 glyph size mismatch", wrong_charsize},
      {"psf2 fewer than 256 glyphs, no table", Psf2(255)},
      {"psf2 table cut short", cut_table},
      {"psf2 bad utf-8", bad_utf8},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Font::FromPsf(c.data, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Every prefix of a valid font is refused or read, and never read beyond its end (the
// sanitizer build checks the reads).
TEST(PsfFont, EveryTruncationIsSafe) {
  std::vector<std::string> table(256, "x");
  for (int g = 0; g < 256; ++g) table[g] = std::string(1, static_cast<char>(0x20 + g % 90));
  for (const Bytes& whole : {Psf2(256, &table), Psf1(512, 0x03)}) {
    for (std::size_t n = 0; n < whole.size(); ++n) {
      Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      (void)Font::FromPsf(prefix, nullptr);
    }
  }
}

class FontFiles : public ::testing::Test {
 protected:
  void TearDown() override { ::unsetenv("VORINTRO_FONT"); }
  std::string Write(const std::string& name, const Bytes& data, bool gzip) {
    std::string path = (folder_ / name).string();
    if (gzip) {
      gzFile file = gzopen(path.c_str(), "wb");
      gzwrite(file, data.data(), static_cast<unsigned>(data.size()));
      gzclose(file);
    } else {
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(data.data()),
                 static_cast<std::streamsize>(data.size()));
    }
    return path;
  }
  vorintro_testing::ScratchFolder scratch_{"font-test"};
  std::filesystem::path folder_ = scratch_.path();
};

TEST_F(FontFiles, ReadsGzippedAndPlainFiles) {
  for (bool gzip : {true, false}) {
    std::string path = Write(gzip ? "f.psf.gz" : "f.psf", Psf1(256), gzip);
    std::string error;
    std::optional<Font> font = LoadFontFile(path, &error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->GlyphRow(0x42, 0), 0x42);
  }
}

TEST_F(FontFiles, DamagedGzipIsAnError) {
  std::string path = Write("cut.psf.gz", Psf1(256), true);
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 8);
  std::string error;
  EXPECT_FALSE(LoadFontFile(path, &error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST_F(FontFiles, EnvironmentNamesTheFontAndOnlyThatOne) {
  std::string good = Write("good.psf", Psf1(256), false);
  ::setenv("VORINTRO_FONT", good.c_str(), 1);
  std::string error, used;
  std::optional<Font> font = FindTextFont(&error, &used);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(used, good);

  ::setenv("VORINTRO_FONT", (folder_ / "missing.psf").c_str(), 1);
  EXPECT_FALSE(FindTextFont(&error));
  EXPECT_NE(error.find("VORINTRO_FONT"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
}

// The console-data font, where it is installed: letters have dots, the space has none, and
// the line-drawing code C4h is a full-width line.
TEST(SystemFont, DefaultFontShowsCodePage437) {
  std::string error, used;
  std::optional<Font> font = FindTextFont(&error, &used);
  if (!font) GTEST_SKIP() << error;
  int letter_dots = 0, space_dots = 0;
  for (int row = 0; row < 16; ++row) {
    letter_dots += font->GlyphRow('A', row) != 0;
    space_dots += font->GlyphRow(' ', row) != 0;
  }
  EXPECT_GT(letter_dots, 4) << used;
  EXPECT_EQ(space_dots, 0) << used;
  bool full_line = false;
  for (int row = 0; row < 16; ++row) full_line |= font->GlyphRow(0xC4, row) == 0xFF;
  EXPECT_TRUE(full_line) << used;
}

}  // namespace
}  // namespace host
