// Screenshots: their names, the folder they go into, and the file, byte for byte the recorder's.
#include "host/live/window/screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "host/common/png_encoder.h"
#include "host/common/render.h"
#include "support/scratch_dir.h"

namespace host {
namespace {

using vorintro_testing::ScratchDir;

// Checks screenshot saving from its pure parts up to the disk: building the name, parsing the text
// of user-dirs.dirs, choosing the folder, and then SaveScreenshot, which needs all but the lookup.
// Moment and GraphicsFrame supply fixed input, so no expected name or picture hangs on the clock
// or on a running intro. The tests that touch the disk work in a ScratchDir, and the folder lookup
// is handed its environment as a function, so the process's own stays out of it.
std::tm Moment(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, which then fails the comparison with the PNG.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Screenshot, IsNamedByTheDateAndTimeSortingAsTheyCame) {
  // The second argument tells apart shots of the same second: 1 adds nothing to the name, 2 adds
  // "_2".
  EXPECT_EQ(ScreenshotName(Moment(2026, 12, 24, 15, 4, 5), 1), "vorintro-2026-12-24-15-04-05.png");
  EXPECT_EQ(ScreenshotName(Moment(2026, 12, 24, 15, 4, 5), 2),
            "vorintro-2026-12-24-15-04-05_2.png");
  EXPECT_EQ(ScreenshotName(Moment(1999, 1, 1, 0, 0, 0), 1), "vorintro-1999-01-01-00-00-00.png");
  // Zero padding is what keeps text order equal to time order: "09" sorts before "10", where a
  // bare "9" would sort after it.
  EXPECT_LT(ScreenshotName(Moment(2026, 9, 30, 23, 59, 59), 1),
            ScreenshotName(Moment(2026, 10, 1, 0, 0, 0), 1));
}

TEST(Screenshot, ReadsThePicturesFolderFromTheXdgUserDirs) {
  const struct {
    const char* text;
    const char* home;
    // nullopt means the text gives no usable folder, which leaves the fallback to the caller.
    std::optional<std::string> folder;
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/ana",
       "/home/ana/Pictures"},
      {"  XDG_PICTURES_DIR=\"/srv/pics\"", "/home/ana", "/srv/pics"},
      {"XDG_PICTURES_DIR=\"$HOME/My \\\"Shots\\\"\"\n", "/home/ana", "/home/ana/My \"Shots\""},
      {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/ana", "/home/ana"},
      {"XDG_PICTURES_DIR=\"/a\"\nXDG_PICTURES_DIR=\"/b\"\n", "/h", "/b"},  // the last counts
      {"# XDG_PICTURES_DIR=\"/commented\"\n", "/h", std::nullopt},
      {"XDG_PICTURES_DIR=\"Pictures\"\n", "/h", std::nullopt},      // neither form
      {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", "/h", std::nullopt},   // not $HOME
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "", std::nullopt},  // no home to put in
      {"XDG_PICTURES_DIR=\"/unterminated\n", "/h", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "/h", std::nullopt},
      {"", "/h", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(XdgPicturesDir(c.text, c.home), c.folder) << c.text;
}

TEST(Screenshot, GoesToTheChosenFolderElseTheXdgPicturesFolderElseTheCurrentOne) {
  ScratchDir scratch;
  const std::string home = (scratch.path() / "home").string();
  std::filesystem::create_directories(home + "/.config");
  std::map<std::string, std::string> env = {{"HOME", home}};
  // Captures env by reference, so the XDG_CONFIG_HOME added further down is seen by later calls.
  // Like the C function, it gives nullptr for a name that is not set.
  auto getenv = [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  EXPECT_EQ(ScreenshotFolder("/chosen", getenv), "/chosen");
  EXPECT_EQ(ScreenshotFolder("", getenv), ".");  // no user-dirs.dirs

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next lookup reads it.
  std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(ScreenshotFolder("", getenv), ".");  // named, but not there
  std::filesystem::create_directories(home + "/Bilder");
  EXPECT_EQ(ScreenshotFolder("", getenv), home + "/Bilder");

  // XDG_CONFIG_HOME, when set, is where user-dirs.dirs lies.
  const std::string config = (scratch.path() / "config").string();
  std::filesystem::create_directories(config);
  env["XDG_CONFIG_HOME"] = config;
  // The new config folder is still empty, while the file under ~/.config names a folder that
  // exists: "." shows that the old file is not a fallback.
  EXPECT_EQ(ScreenshotFolder("", getenv), ".");
  std::ofstream(config + "/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << home << "\"\n";
  EXPECT_EQ(ScreenshotFolder("", getenv), home);
}

// A small mode-13h frame with distinct values: a gradient under a grey ramp.
struct GraphicsFrame {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(platform::kGraphicsBytes);
  std::array<std::uint8_t, platform::kDacBytes> dac{};
  GraphicsFrame() {
    // Wrapping at 251 rather than 256 shifts each 320-pixel row against the last: row 1 starts at
    // 320 % 251 = 69, so a misplaced row would show.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 251);
    // Three bytes in a row share a value, within the DAC's 0-63 range; entry 64 (bytes 192 to 194)
    // starts again at 0.
    for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint8_t>((i / 3) % 64);
  }
  // The frame only points into this object, which must outlive it.
  platform::Frame view() const {
    platform::Frame frame;
    frame.n = 7;
    frame.mode = platform::kModeGraphics;
    frame.pixels = pixels.data();
    frame.dac = dac.data();
    return frame;
  }
};

TEST(Screenshot, IsTheRecordersPngOfTheFrameAndNeverReplacesAFile) {
  ScratchDir scratch;
  GraphicsFrame source;
  Font font;
  IndexedImage indices;
  // The expected bytes are made here by rendering and encoding directly, without SaveScreenshot.
  RenderIndices(source.view(), font, indices);
  std::vector<std::uint8_t> recorded;
  ASSERT_TRUE(EncodeIndexedPng(indices, source.view().dac, recorded, nullptr));

  const std::string folder = (scratch.path() / "new" / "shots").string();  // made as needed
  const std::tm moment = Moment(2026, 12, 24, 12, 0, 0);
  std::string error;
  std::optional<std::string> first = SaveScreenshot(source.view(), font, folder, moment, &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(*first, folder + "/vorintro-2026-12-24-12-00-00.png");
  EXPECT_EQ(ReadAll(*first), std::string(recorded.begin(), recorded.end()));

  // The same moment again, so the plain name is already taken.
  std::optional<std::string> second = SaveScreenshot(source.view(), font, folder, moment, &error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(*second, folder + "/vorintro-2026-12-24-12-00-00_2.png");
  // This holds because '.' sorts before '_' in ASCII.
  EXPECT_LT(*first, *second);  // a listing shows them in the order they were taken
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            2);  // and no temporary file left behind
}

TEST(Screenshot, SaysWhyWhenTheFolderCannotBeMadeOrWritten) {
  ScratchDir scratch;
  GraphicsFrame source;
  Font font;
  std::ofstream(scratch.path() / "a-file") << "x";
  std::string error;
  // A regular file stands where the folder should be.
  EXPECT_FALSE(SaveScreenshot(source.view(), font, (scratch.path() / "a-file").string(),
                              Moment(2026, 1, 1, 0, 0, 0), &error));
  EXPECT_NE(error.find("a-file"), std::string::npos) << error;

  // Comes after the first case so that root still runs that one.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
  const auto locked = scratch.path() / "locked";
  std::filesystem::create_directories(locked);
  // Read and execute without write: the folder can be entered and listed, but no file can be
  // created in it.
  std::filesystem::permissions(
      locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  error.clear();
  EXPECT_FALSE(
      SaveScreenshot(source.view(), font, locked.string(), Moment(2026, 1, 1, 0, 0, 0), &error));
  EXPECT_NE(error.find("locked"), std::string::npos) << error;
}

}  // namespace
}  // namespace host
