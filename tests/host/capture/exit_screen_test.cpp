// The built recorder on what a person meets first and last: the screen the program leaves (the
// last recorded frame), the Ctrl-Break noted before an end that comes at once, DOS's names that
// do not tell upper from lower case, the folder the emulated DOS looks in (--dir, VORINTRO_DIR)
// and the hint for a missing data file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/capture/png_writer.h"
#include "host/common/font.h"
#include "host/common/font_file.h"
#include "support/child_process.h"
#include "support/rgb_png.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDataFileBytes = 391'796;

using vorintro_testing::Lines;
using vorintro_testing::ReadText;

class Folder : public vorintro_testing::ScratchFolder {
 public:
  Folder() : ScratchFolder("exit-test") {}

  // A copy of the build's data file (or its first `bytes`) under `name`.
  void PutDataFile(const std::string& name, std::size_t bytes = kDataFileBytes) const {
    std::string data = ReadText(VORINTRO_DATA_FILE);
    ASSERT_EQ(data.size(), kDataFileBytes) << VORINTRO_DATA_FILE;
    std::ofstream(path_ / name, std::ios::binary) << data.substr(0, bytes);
  }
};

struct Result {
  int status = -1;
  std::string out, err;
};

// The recorder started in `cwd`, in a session of its own (no terminal: the console's text
// before the first mode switch goes to standard error), with `env` added.
Result Record(const fs::path& cwd, std::vector<std::string> args,
              const std::vector<std::string>& env = {}, bool quiet = true) {
  if (quiet) args.push_back("--quiet");
  vorintro_testing::FinishedRun run =
      vorintro_testing::RunToEnd(VORINTRO_CAPTURE, cwd.string(), args, env);
  return {run.status, std::move(run.out), std::move(run.err)};
}

using vorintro_testing::ReadRgbPng;
using vorintro_testing::RgbImage;

// Whether the pixel at (x, y) is anything but black.
bool Lit(const RgbImage& picture, int x, int y) {
  const std::uint8_t* p = picture.At(x, y);
  return p[0] + p[1] + p[2] > 0;
}

// The last PNG of a frames folder.
fs::path LastFrame(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path());
  std::sort(names.begin(), names.end());
  return names.empty() ? fs::path() : names.back();
}

// Text mode as the recorder draws it: 9 x 16 dots a cell, 720 x 400.
constexpr int kCellWidth = 9, kCellHeight = 16;

// The dots of character `code` in the cell at `row`, `column` that are lit, against the font.
bool CellShows(const RgbImage& picture, int row, int column, std::uint8_t code,
               const host::Font& font) {
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      bool dot = x < 8 && (font.GlyphRow(code, y) & (0x80 >> x)) != 0;
      if (Lit(picture, column * kCellWidth + x, row * kCellHeight + y) != dot) return false;
    }
  }
  return true;
}

// Whether every dot outside the given cells is dark.
bool DarkBut(const RgbImage& picture, const std::vector<std::pair<int, int>>& cells) {
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      std::pair<int, int> cell{y / kCellHeight, x / kCellWidth};
      if (std::find(cells.begin(), cells.end(), cell) != cells.end()) continue;
      if (Lit(picture, x, y)) return false;
    }
  }
  return true;
}

TEST(ExitScreen, TheLastFrameIsTheScreenTheProgramLeft) {
  std::string error;
  std::optional<host::Font> font = host::FindTextFont(&error);
  ASSERT_TRUE(font) << error;

  // A complete run: the empty text screen, with nothing but the cursor at its top left.
  {
    Folder dir;
    dir.PutDataFile("DAZAREVI.DAT");
    Result run = Record(dir.path(), {"--frames", "frames", "--trace", "t.jsonl"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string trace = ReadText(dir / "t.jsonl");
    std::size_t frames = 0;
    for (std::size_t at = 0; (at = trace.find("\"ev\":\"frame\"", at)) != std::string::npos; ++at) {
      ++frames;
    }
    // One more picture than the retraces: the screen as the program ended.
    fs::path last = LastFrame(dir / "frames");
    EXPECT_EQ(last, host::FrameFileName((dir / "frames").string(), frames + 1));
    RgbImage picture = ReadRgbPng(last);
    ASSERT_EQ(picture.width, 720);
    ASSERT_EQ(picture.height, 400);
    EXPECT_TRUE(DarkBut(picture, {{0, 0}}));
  }
  // Ctrl-Break during the starfield: the intro plays on, and its last screen is the empty text
  // screen with "^C" at the top left (the cursor on the line below).
  {
    Folder dir;
    dir.PutDataFile("DAZAREVI.DAT");
    Result run = Record(dir.path(), {"--frames", "frames", "--break-at", "11"});
    ASSERT_EQ(run.status, 255) << run.err;
    EXPECT_EQ(run.out, "");
    RgbImage picture = ReadRgbPng(LastFrame(dir / "frames"));
    ASSERT_EQ(picture.width, 720);
    EXPECT_TRUE(CellShows(picture, 0, 0, '^', *font));
    EXPECT_TRUE(CellShows(picture, 0, 1, 'C', *font));
    EXPECT_TRUE(DarkBut(picture, {{0, 0}, {0, 1}, {1, 0}}));
  }
  // The operating system's break request during the starfield: the picture it ended on.
  {
    Folder dir;
    dir.PutDataFile("DAZAREVI.DAT");
    Result run = Record(dir.path(), {"--frames", "frames", "--terminate-at", "11"});
    ASSERT_EQ(run.status, 255) << run.err;
    RgbImage picture = ReadRgbPng(LastFrame(dir / "frames"));
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 200);
  }
}

TEST(ExitScreen, ACtrlBreakNotedBeforeAnEndAtOnceIsActedOnAtTheEnd) {
  // The loader fails on a short file before the clock has moved: the noted Ctrl-Break turns
  // the end into "^C" and 255, with no report.
  Folder dir;
  dir.PutDataFile("DAZAREVI.DAT", 1000);
  Result run = Record(dir.path(), {"--break-at", "0"});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("^C"), std::string::npos) << run.err;
  // Without it, the report.
  Result plain = Record(dir.path(), {});
  EXPECT_EQ(plain.status, 100);
  EXPECT_TRUE(plain.out.starts_with("Runtime error 100 at ")) << plain.out;
}

TEST(DosNames, TheDataFileIsFoundWhateverTheCaseOfItsName) {
  struct Case {
    const char* what;
    std::map<std::string, std::size_t> files;  // name -> bytes of the data file
    int status;
  };
  const Case cases[] = {
      {"lower case", {{"dazarevi.dat", kDataFileBytes}}, 0},
      {"mixed case", {{"Dazarevi.Dat", kDataFileBytes}}, 0},
      {"the exact spelling first",
       {{"DAZAREVI.DAT", 1000}, {"Dazarevi.Dat", kDataFileBytes}, {"dazarevi.dat", kDataFileBytes}},
       100},
      {"else the first in byte order",
       {{"dazarevi.dat", 1000}, {"Dazarevi.Dat", kDataFileBytes}, {"dAZAREVI.DAT", 1000}},
       0},
      {"not a longer name", {{"DAZAREVI.DAT.bak", kDataFileBytes}}, 1},
  };
  for (const Case& c : cases) {
    Folder dir;
    for (const auto& [name, bytes] : c.files) dir.PutDataFile(name, bytes);
    Result run = Record(dir.path(), {"--dir", ".", "--trace", "t.jsonl"});
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    // The trace names the file as DOS does.
    std::string trace = ReadText(dir / "t.jsonl");
    EXPECT_NE(trace.find("\"name\":\"DAZAREVI.DAT\""), std::string::npos) << c.what;
  }
}

TEST(DosDrive, DirNamesTheFolderTheIntroLooksIn) {
  Folder data, elsewhere;
  data.PutDataFile("DAZAREVI.DAT");
  const std::string relative = fs::relative(data.path(), elsewhere.path()).string();
  const std::string missing = (elsewhere / "no-such-folder").string();
  struct Case {
    const char* what;
    std::vector<std::string> args, env;
  };
  const Case cases[] = {
      {"--dir", {"--dir", data.path().string()}, {}},
      {"--dir, relative", {"--dir", relative}, {}},
      {"VORINTRO_DIR", {}, {"VORINTRO_DIR=" + data.path().string()}},
      {"--dir over VORINTRO_DIR", {"--dir", data.path().string()}, {"VORINTRO_DIR=" + missing}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--trace", "t.jsonl"});
    Result run = Record(elsewhere.path(), args, c.env);
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.what;
    // The recorder's own outputs stay relative to where it was started.
    EXPECT_TRUE(fs::exists(elsewhere / "t.jsonl")) << c.what;
    EXPECT_FALSE(fs::exists(data / "t.jsonl")) << c.what;
    fs::remove(elsewhere / "t.jsonl");
  }
  // A folder that is not one: one line, status 64, nothing played.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--dir", missing},
        std::vector<std::string>{"--dir", (data / "DAZAREVI.DAT").string()}}) {
    Result run = Record(elsewhere.path(), bad);
    EXPECT_EQ(run.status, 64) << bad[1];
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_TRUE(run.err.starts_with("vorintro-capture: ")) << run.err;
  }
  Result run = Record(elsewhere.path(), {}, {"VORINTRO_DIR=" + missing});
  EXPECT_EQ(run.status, 64) << run.err;
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
}

TEST(DosDrive, AMissingDataFileGetsAHintOnStandardError) {
  Folder empty;
  Result run = Record(empty.path(), {"--dir", "."});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // The intro's own message as it is, then the host's line: where it looked, and the folder
  // of the build's own data file.
  const std::string message = "Sorry, but you need to have DAZAREVI.DAT to run this intro.\n";
  ASSERT_TRUE(run.err.starts_with(message)) << run.err;
  std::string hint = run.err.substr(message.size());
  EXPECT_EQ(Lines(hint).size(), 1u) << hint;
  EXPECT_TRUE(hint.starts_with("vorintro-capture: looked for DAZAREVI.DAT in " +
                               fs::canonical(empty.path()).string()))
      << hint;
  std::string build = fs::path(VORINTRO_DATA_FILE).parent_path().string();
  EXPECT_NE(hint.find("--dir " + build), std::string::npos) << hint;
  // The suggestion plays.
  Result played = Record(empty.path(), {"--dir", build});
  EXPECT_EQ(played.status, 0) << played.err;
}

// With no folder asked for, a current directory without the data file (in any case) gives way to
// the folder of the one the recorder came with (the build's, here), and the closing line says so;
// one that holds it in any case is used, and a folder asked for is used whatever it holds.
TEST(DosDrive, WithNoFolderAskedForTheDataFileItCameWithPlays) {
  const std::string build = fs::path(VORINTRO_DATA_FILE).parent_path().string();
  Folder empty;
  Result run = Record(empty.path(), {"--trace", "t.jsonl"}, {}, false);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("; DOS's current folder " + build + ", with the data file it came with)"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::exists(empty / "t.jsonl"));  // the outputs stay where it was started

  for (const std::vector<std::string>& env :
       {std::vector<std::string>{"VORINTRO_DIR=."}, std::vector<std::string>{}}) {
    std::vector<std::string> args =
        env.empty() ? std::vector<std::string>{"--dir", "."} : std::vector<std::string>{};
    Result asked = Record(empty.path(), args, env, false);
    EXPECT_EQ(asked.status, 1) << asked.err;
    EXPECT_TRUE(asked.err.starts_with("Sorry, but you need to have DAZAREVI.DAT")) << asked.err;
    EXPECT_EQ(asked.err.find("DOS's current folder"), std::string::npos) << asked.err;
  }

  Folder short_one;
  short_one.PutDataFile("dazarevi.dat", 1000);  // its own, though it is not the whole file
  Result own = Record(short_one.path(), {}, {}, false);
  EXPECT_EQ(own.status, 100) << own.err;
  EXPECT_EQ(own.err.find("DOS's current folder"), std::string::npos) << own.err;
}

}  // namespace
