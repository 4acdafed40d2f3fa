/*
 * Checks the probe that tells whether a file can be opened for reading and writing, using real
 * files in a scratch directory. The cases cover permissions, directories and missing names, the
 * cut of long names to the DOS limit, and repeated probing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../platform/test_machine.h"
#include "support/scratch_dir.h"
#include "util/util.h"

namespace util {
namespace {

using platform::testing::TestMachine;

// Each case runs in a scratch directory that is the current directory.
class Probe : public ::testing::Test {
 protected:
  vorintro_testing::ScratchDir dir_;
  TestMachine t_;
};

TEST_F(Probe, TrueOnlyForAFileThatOpensForReadingAndWriting) {
  std::ofstream("RW.DAT") << "x";
  std::ofstream("RO.DAT") << "x";
  std::filesystem::permissions("RO.DAT", std::filesystem::perms::owner_read);
  std::filesystem::create_directory("DIR.DAT");
  EXPECT_TRUE(FileExists("RW.DAT"));
  EXPECT_FALSE(FileExists("RO.DAT"));
  EXPECT_FALSE(FileExists("NONE.DAT"));
  EXPECT_FALSE(FileExists("DIR.DAT"));
  EXPECT_FALSE(FileExists(""));
}

TEST_F(Probe, DosIsHandedAtMost79Characters) {
  std::ofstream("RW.DAT") << "x";
  // From 6 characters the name grows by 2 per pass and stops at 80, so the cut drops just the
  // final T.
  std::string name = "RW.DAT";
  while (name.size() < kMaxDosName) name = "./" + name;  // 80 characters: one too many
  ASSERT_EQ(name.size(), kMaxDosName + 1);
  EXPECT_FALSE(FileExists(name));  // cut to ".//./...RW.DA", which is not there
  std::ofstream(name.substr(0, kMaxDosName)) << "x";
  EXPECT_TRUE(FileExists(name));
  EXPECT_EQ(std::string(DosName(name).text), name.substr(0, kMaxDosName));
}

TEST_F(Probe, LeavesNoFileOpenAndNoErrorPending) {
  EXPECT_FALSE(FileExists("NONE.DAT"));
  std::ofstream("RW.DAT") << "x";
  // Many probes in a row would show up a handle left open by each call.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(FileExists("RW.DAT"));
}

}  // namespace
}  // namespace util
