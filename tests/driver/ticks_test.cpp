/*
 * Checks the tick clock, the tick waits and the file probe on an emulated machine whose starting
 * time of day each clock test picks. The machine's now_ns counts from that start, so expected
 * times are tick edges less the starting time. The Probe fixture adds a scratch directory, so its
 * files are real ones on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../platform/test_machine.h"
#include "intro_run.h"
#include "platform/clock.h"
#include "util/util.h"

namespace util {
namespace {

using platform::TickEdgeNs;
using platform::testing::TestMachine;

constexpr std::int64_t kTen = 10LL * 3600 * platform::kNsPerSecond;  // 10:00:00

TEST(WaitTicks, OneTickEndsAtTheNextBoundary) {
  TestMachine t({.start_time_of_day_ns = kTen});
  std::int64_t k = platform::TicksAt(kTen);
  WaitTicks(1);
  EXPECT_EQ(t.machine.now_ns(), TickEdgeNs(k + 1) - kTen);
  WaitTicks(1);  // begun right at a boundary: lasts a whole tick
  EXPECT_EQ(t.machine.now_ns(), TickEdgeNs(k + 2) - kTen);
}

TEST(WaitTicks, NTicksLastMoreThanNMinusOneAndAtMostN) {
  TestMachine t({.start_time_of_day_ns = kTen + 1});
  std::int64_t start = t.machine.now_ns();
  WaitTicks(90);
  double seconds = (t.machine.now_ns() - start) / 1e9;
  // A tick lasts about 0.0549254 s, so 89 ticks take 4.888 s and 90 take 4.943 s; the first one is
  // only partly waited.
  EXPECT_GT(seconds, 4.89);
  EXPECT_LE(seconds, 4.94);
  EXPECT_EQ(GetTicks(), platform::TicksAt(kTen + 1) + 90);
}

TEST(WaitTicks, EndsWhenTheCountJumpsPastTheGoal) {
  TestMachine t({.start_time_of_day_ns = kTen});
  std::int64_t k = platform::TicksAt(kTen);
  // Held up for 5 ticks between the start and the first poll: the wait still ends.
  platform::CountedLoop(
      static_cast<std::int32_t>((TickEdgeNs(k + 5) - kTen) / platform::kDelayLoopPassNs));
  WaitTicks(1);
  EXPECT_LT(t.machine.now_ns(), TickEdgeNs(k + 7) - kTen);
}

TEST(WaitTicks, AcrossMidnightTakesItsUsualTime) {
  std::int64_t start = TickEdgeNs(platform::kTicksPerDay - 3);
  TestMachine t({.start_time_of_day_ns = start});
  WaitTicks(10);
  // Three steps reach 0 at midnight, the other seven end at 7.
  EXPECT_EQ(GetTicks(), 7);
  EXPECT_NEAR((t.machine.now_ns()) / 1e9, 10 * 0.0549254, 0.06);
}

TEST(GetTicks, IsTheFull32BitCount) {
  TestMachine t({.start_time_of_day_ns = 5LL * 3600 * platform::kNsPerSecond});
  EXPECT_EQ(GetTicks(), platform::TicksAt(5LL * 3600 * platform::kNsPerSecond));
  // Five hours are about 327,700 ticks, more than DX alone can hold.
  EXPECT_GT(GetTicks(), 65535);
}

// Each case runs in a scratch directory that is the current directory.
class Probe : public ::testing::Test {
 protected:
  // Declared before the machine, so the directory is made first and removed last.
  intro::testing::ScratchDir dir_;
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
  // Six characters, and two more per pass: 37 passes give 80.
  std::string name = "RW.DAT";
  while (name.size() < kMaxDosName) name = "./" + name;  // 80 characters: one too many
  ASSERT_EQ(name.size(), kMaxDosName + 1);
  EXPECT_FALSE(FileExists(name));  // cut to ".//./...RW.DA", which is not there
  // Creates the file under the cut name, so the same long name is now found.
  std::ofstream(name.substr(0, kMaxDosName)) << "x";
  EXPECT_TRUE(FileExists(name));
  EXPECT_EQ(std::string(DosName(name).text), name.substr(0, kMaxDosName));
}

TEST_F(Probe, LeavesNoFileOpenAndNoErrorPending) {
  EXPECT_FALSE(FileExists("NONE.DAT"));
  std::ofstream("RW.DAT") << "x";
  // A handle left open by each probe would pile up to 50.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(FileExists("RW.DAT"));
}

}  // namespace
}  // namespace util
