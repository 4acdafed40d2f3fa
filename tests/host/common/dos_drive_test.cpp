#include "host/common/dos_drive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/scratch_dir.h"

namespace host {
namespace {

TEST(DosDrive, TheFolderIsAbsoluteAndMustBeOne) {
  vorintro_testing::ScratchDir dir;  // the current directory while it lives
  std::filesystem::create_directory(dir.path() / "sub");
  std::ofstream(dir.path() / "file") << "x";
  std::string error;
  EXPECT_EQ(DosFolder("", &error), dir.path().string());
  EXPECT_EQ(DosFolder("sub/", &error), (dir.path() / "sub").string());
  EXPECT_EQ(DosFolder("./sub/../sub", &error), (dir.path() / "sub").string());
  EXPECT_EQ(DosFolder("file", &error), std::nullopt);
  EXPECT_EQ(error, "file is not a folder");
  EXPECT_EQ(DosFolder("missing", &error), std::nullopt);
  EXPECT_EQ(error, "missing: No such file or directory");
}

TEST(DosDrive, TheHintSaysWhereItLookedAndWhyAFileThereDidNotCount) {
  vorintro_testing::ScratchDir dir;
  std::string folder = dir.path().string();
  std::string hint = MissingDataFileHint(folder, "vorintro");
  EXPECT_TRUE(hint.starts_with("looked for DAZAREVI.DAT in " + folder)) << hint;
  EXPECT_EQ(hint.find("read-only"), std::string::npos) << hint;
  // A data file that this user may not open for writing counts as missing, and the hint says why
  // (a superuser may write it anyway, so the test makes it read-only for everyone).
  std::ofstream(dir.path() / "dazarevi.dat") << "x";
  ::chmod((dir.path() / "dazarevi.dat").c_str(), 0444);
  hint = MissingDataFileHint(folder, "vorintro");
  EXPECT_NE(hint.find("read-only"), std::string::npos) << hint;
}

TEST(DosDrive, ShellWordsQuoteWhatAShellWouldSplitOrExpand) {
  const struct {
    const char* text;
    const char* word;
  } cases[] = {
      {"/usr/share/vorintro", "/usr/share/vorintro"},
      {"/home/a b/build", "'/home/a b/build'"},
      {"/tmp/it's", "'/tmp/it'\\''s'"},
      {"/tmp/$HOME", "'/tmp/$HOME'"},
      {"", "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellWord(c.text), c.word) << c.text;
  for (const auto& c : cases) EXPECT_EQ(ShellWordOnOneLine(c.text), c.word) << c.text;
  EXPECT_EQ(ShellWordOnOneLine("/tmp/a\nb"), "$'/tmp/a\\nb'");
  EXPECT_EQ(ShellWordOnOneLine("/tmp/it's\t\x01"), "$'/tmp/it\\'s\\t\\001'");
}

}  // namespace
}  // namespace host
