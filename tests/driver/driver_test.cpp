/*
 * Runs the whole intro against prepared data files, memory sizes and break times, and checks what
 * a recording host kept of it. Each such test sets up its scratch directory first, since the run
 * looks for its data file there. The FatalError test drives a bare machine instead, so it can
 * choose the error number and place itself. A failed probe reports on the console, a runtime error
 * on standard output.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "host/common/run_intro.h"
#include "intro_run.h"

namespace intro {
namespace {

using platform::TraceKind;
using testing::RunIntroOnce;
using testing::ScratchDir;
using testing::WriteDataFile;

// 41 records of 9556 bytes: a 4-byte header and 199 x 48 pixels.
constexpr std::size_t kWholeFile = std::size_t{FrameCount} * FrameRecordSize;  // 391,796
constexpr char kMessage[] = "Sorry, but you need to have DAZAREVI.DAT to run this intro.\n";

// Every way the probe can fail: the message on the terminal, status 1, nothing else.
TEST(MissingDataFile, MessageAndStatusOne) {
  struct Case {
    const char* what;
    void (*make)(const std::filesystem::path& dir);
  } cases[] = {
      {"no file", [](const std::filesystem::path&) {}},
      {"read-only file",
       [](const std::filesystem::path& dir) {
         // Full size, so that the missing write permission is the only reason left to fail.
         WriteDataFile(dir / StarFrameFile, kWholeFile);
         ::chmod((dir / StarFrameFile).c_str(), 0444);
       }},
      {"a directory",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directory(dir / StarFrameFile);
       }},
      {"in another directory",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directory(dir / "data");
         WriteDataFile(dir / "data" / StarFrameFile, kWholeFile);
       }},
      {"read-only under a lower-case name",
       [](const std::filesystem::path& dir) {
         // Also read-only, so a lookup that ignored case would still meet a file it cannot open
         // for writing.
         WriteDataFile(dir / "dazarevi.dat", kWholeFile);
         ::chmod((dir / "dazarevi.dat").c_str(), 0444);
       }},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    c.make(dir.path());
    auto run = RunIntroOnce();
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.host.console, kMessage) << c.what;
    EXPECT_EQ(run.host.stdout_bytes, "") << c.what;
    EXPECT_TRUE(run.host.modes.empty()) << c.what;
    // No allocation: the probe's failure ends the run before the loader asks for memory.
    EXPECT_EQ(run.host.Count(TraceKind::kAlloc), 0) << c.what;
  }
}

TEST(ShortDataFile, ReportsError100BeforeAnyModeSwitch) {
  // Empty, one byte short, and exactly one record: the end falls at the start, inside the last
  // record, and on a record boundary.
  for (std::size_t bytes : {std::size_t{0}, kWholeFile - 1, std::size_t{FrameRecordSize}}) {
    ScratchDir dir;
    WriteDataFile(dir.path() / StarFrameFile, bytes);
    auto run = RunIntroOnce();
    EXPECT_EQ(run.status, 100) << bytes;
    EXPECT_EQ(run.host.stdout_bytes, "Runtime error 100 at 0001:01E6.\r\n") << bytes;
    EXPECT_EQ(run.host.console, "") << bytes;
    EXPECT_TRUE(run.host.modes.empty()) << bytes;
    // All blocks are allocated before the first read, so even an empty file shows the full count.
    EXPECT_EQ(run.host.Count(TraceKind::kAlloc), FrameCount) << bytes;
    // The failing read counts too: 0 bytes give 0 + 1 = 1, one record gives 2, and 391,795 bytes
    // give 40 + 1 = 41.
    EXPECT_EQ(run.host.Count(TraceKind::kRead), int(bytes / FrameRecordSize) + 1) << bytes;
  }
}

TEST(WholeDataFile, LoadsWithOneReadPerRecordAndTheRestUnread) {
  for (std::size_t bytes : {kWholeFile, kWholeFile + 5000}) {
    ScratchDir dir;
    WriteDataFile(dir.path() / StarFrameFile, bytes);
    auto run = RunIntroOnce();
    EXPECT_EQ(run.status, 0) << bytes;
    EXPECT_EQ(run.host.stdout_bytes, "");
    // 19 is 13h, the graphics mode, entered from text mode and left for it again.
    EXPECT_EQ(run.host.modes, (std::vector<int>{3, 19, 3}));
    int reads = 0;
    for (const auto& e : run.host.events) {
      if (e.kind != TraceKind::kRead) continue;
      ++reads;
      EXPECT_EQ(e.requested, FrameRecordSize);
      EXPECT_EQ(e.got, FrameRecordSize);
    }
    EXPECT_EQ(reads, FrameCount);
    // The probe's open and the loader's, both for reading and writing; then one close each.
    EXPECT_EQ(run.host.opened, (std::vector<std::string>{StarFrameFile, StarFrameFile}));
    EXPECT_EQ(run.host.Count(TraceKind::kClose), 2);
    EXPECT_EQ(run.host.Count(TraceKind::kFree), FrameCount);
  }
}

TEST(TooLittleMemory, Error203AndTheFileIsNeverOpened) {
  ScratchDir dir;
  WriteDataFile(dir.path() / StarFrameFile, kWholeFile);
  platform::MachineConfig config;
  // 40 blocks of 9560 bytes take 382,400; the 9000 left are too few for a 41st.
  config.free_memory = 40 * 9560 + 9000;  // room for 40 blocks
  auto run = RunIntroOnce(config);
  EXPECT_EQ(run.status, 203);
  EXPECT_EQ(run.host.stdout_bytes, "Runtime error 203 at 0001:0142.\r\n");
  // The loader allocates before it opens, so its own open is never reached.
  EXPECT_EQ(run.host.opened.size(), 1u);  // the probe's only
  EXPECT_TRUE(run.host.modes.empty());
}

TEST(FatalError, ReportAlwaysHasThreeDigitsAndItsPlace) {
  struct Case {
    int number;
    ErrorPlace place;
    const char* report;
  } cases[] = {
      {2, kPlaceOpen, "Runtime error 002 at 0001:0198.\r\n"},
      {5, kPlaceOpen, "Runtime error 005 at 0001:0198.\r\n"},
      {152, kPlaceRead, "Runtime error 152 at 0001:01E6.\r\n"},
      {162, kPlaceClose, "Runtime error 162 at 0001:0231.\r\n"},
      {203, kPlaceAllocate, "Runtime error 203 at 0001:0142.\r\n"},
  };
  // Static, so the lambda below can reach the case without a capture.
  static const Case* current = nullptr;
  for (const auto& c : cases) {
    current = &c;
    testing::TraceRecorder host;
    platform::InstantPacer pacer;
    platform::Machine machine({}, host, pacer);
    EXPECT_EQ(machine.Run([] { FatalError(current->number, current->place); }), c.number);
    EXPECT_EQ(host.stdout_bytes, c.report);
  }
  // The four places are all different.
  std::set<std::uint32_t> places;
  for (ErrorPlace p : {kPlaceAllocate, kPlaceOpen, kPlaceRead, kPlaceClose})
    places.insert(std::uint32_t{p.segment} << 16 | p.offset);
  EXPECT_EQ(places.size(), 4u);
}

TEST(CtrlBreak, BeforeTheFirstWriteEndsAtItWith255) {
  ScratchDir dir;  // no data file: the message is the first console write
  platform::MachineConfig config;
  config.break_at_ns = 0;
  auto run = RunIntroOnce(config);
  EXPECT_EQ(run.status, 255);
  // The break shows after the first character: S is out, the rest of the message never is.
  EXPECT_EQ(run.host.console, "S^C\n");
}

TEST(BreakRequest, EndsAtOnceWith255) {
  ScratchDir dir;
  WriteDataFile(dir.path() / StarFrameFile, kWholeFile);
  platform::MachineConfig config;
  config.terminate_at_ns = 1'000'000'000;
  auto run = RunIntroOnce(config);
  EXPECT_EQ(run.status, 255);
  ASSERT_GE(run.host.events.size(), 2u);
  EXPECT_EQ(run.host.events.rbegin()[1].kind, TraceKind::kTerminate);
  // The last event carries the requested time itself, so nothing ran on past one second.
  EXPECT_EQ(run.host.events.back().time_ns, 1'000'000'000);
}

}  // namespace
}  // namespace intro
