#include "platform/dos_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace platform {
namespace {

TEST(DosNames, UpperCaseAndSameNameTouchOnlyTheAsciiLetters) {
  EXPECT_EQ(DosUpperCase("dazarevi.dat"), "DAZAREVI.DAT");
  EXPECT_EQ(DosUpperCase("a-z_0~\xE4.x"), "A-Z_0~\xE4.X");
  EXPECT_TRUE(SameDosName("Dazarevi.Dat", "DAZAREVI.DAT"));
  EXPECT_FALSE(SameDosName("DAZAREVI.DA", "DAZAREVI.DAT"));
  EXPECT_FALSE(SameDosName("\xE4", "\xC4"));  // beyond ASCII, as DOS's own upper-casing is not
  EXPECT_FALSE(SameDosName("@", "`"));        // 40h and 60h differ by the case bit, not letters
}

// The spelling opened for a name, in a folder of files spelt variously.
TEST(DosNames, HostSpellingPrefersTheExactNameThenTheFirstCaseVariant) {
  struct Case {
    std::vector<std::string> files;
    const char* asked;
    const char* opened;
  };
  const Case cases[] = {
      {{"DAZAREVI.DAT"}, "DAZAREVI.DAT", "DAZAREVI.DAT"},
      {{"dazarevi.dat"}, "DAZAREVI.DAT", "dazarevi.dat"},
      {{"dazarevi.dat", "DAZAREVI.DAT"}, "DAZAREVI.DAT", "DAZAREVI.DAT"},
      {{"dazarevi.dat", "DAZAREVI.DAT"}, "dazarevi.dat", "dazarevi.dat"},
      {{"dazarevi.dat", "dAZAREVI.DAT", "Dazarevi.Dat"}, "DAZAREVI.DAT", "Dazarevi.Dat"},
      {{"dazarevi.dat"}, "sub/DAZAREVI.DAT", "sub/DAZAREVI.DAT"},  // no folder: as asked
      {{"sub/dazarevi.dat"}, "sub/DAZAREVI.DAT", "sub/dazarevi.dat"},
      {{"sub/dazarevi.dat"}, "SUB/DAZAREVI.DAT", "SUB/DAZAREVI.DAT"},  // folders as spelt
      {{"DAZAREVI.DAT.BAK", "XDAZAREVI.DAT"}, "DAZAREVI.DAT", "DAZAREVI.DAT"},
      {{}, "", ""},
  };
  for (const Case& c : cases) {
    vorintro_testing::ScratchDir dir;
    for (const std::string& file : c.files) {
      std::filesystem::path path = dir.path() / file;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << file;
    }
    EXPECT_EQ(HostSpelling(AT_FDCWD, c.asked), c.opened) << c.asked;
    // The same relative to a folder descriptor instead of the current directory.
    int fd = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::filesystem::current_path("/");
    EXPECT_EQ(HostSpelling(fd, c.asked), c.opened) << c.asked << " (folder descriptor)";
    std::filesystem::current_path(dir.path());
    ::close(fd);
  }
}

}  // namespace
}  // namespace platform
