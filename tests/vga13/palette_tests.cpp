// The palette routines and the retrace wait, seen at the DAC ports and in the emulated DAC.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "machine_fixture.h"

namespace {

using platform::IoRecord;
using vga13::PaletteBuffer;

// Distinct 6-bit values that differ from the DAC's standard palettes in most bytes.
PaletteBuffer Pattern() {
  // The values run from 63 down to 3 and start again: byte 60 is 3 and byte 61 is 63. Since 61 is
  // not a multiple of 3, the components of an entry also change from one run to the next.
  PaletteBuffer palette;
  for (int i = 0; i < vga13::kPaletteBytes; ++i)
    palette[i] = static_cast<std::uint8_t>(63 - i % 61);
  return palette;
}

PaletteBuffer Filled(std::uint8_t value) {
  PaletteBuffer palette;
  palette.fill(value);
  return palette;
}

// Reads the emulated DAC directly, without using ports, so it neither adds to the log nor depends
// on ReadPalette().
PaletteBuffer DacContents(const platform::Machine& machine) {
  PaletteBuffer palette;
  std::memcpy(palette.data(), machine.dac().data(), palette.size());
  return palette;
}

// Port 3DAh is the VGA's input status register; its bit 3 (0x08) is set during the vertical
// retrace.
bool IsStatusPoll(const IoRecord& r) {
  return r.op == IoRecord::Op::kIn && r.port == 0x3DA;
}

// The retrace wait at the start of `log`, as the polls saw the bit: 'C' clear, 'S' set. A correct
// wait reads "C*S+C": until set, then until clear, and no further poll.
std::string RetraceWait(const std::vector<IoRecord>& log) {
  std::string seen;
  for (const IoRecord& r : log) {
    // Stops at the first access that is not a poll, so the length of the result is also the index
    // in the log at which the routine's own work begins.
    if (!IsStatusPoll(r)) break;
    seen += (r.value & 0x08) ? 'S' : 'C';
  }
  return seen;
}

bool IsWellFormedWait(const std::string& seen) {
  std::size_t set = seen.find('S');
  // The first clear poll after the first set one must be the last character. "CCSSC" and "SC"
  // pass; "CCS" never sees the end, and "CSCC" polls once too often. Testing for a set poll first
  // also keeps back() off an empty string.
  return set != std::string::npos && seen.back() == 'C' && seen.find('C', set) == seen.size() - 1;
}

class PaletteTest : public Mode13hTest {
 protected:
  // Starts the log halfway through a display period, so that every wait has to see a whole
  // retrace begin and end.
  void StartLogInDisplay() {
    AdvanceToElapsed(platform::RetraceStartNs(crt_, 1) / 2);
    // Switched on after the advance, so that the log begins with the first access of the routine
    // under test.
    machine_.EnableIoLog(true);
  }
  const std::vector<IoRecord>& log() const { return machine_.io_log(); }
};

// --- WritePalette ----------------------------------------------------------------------------

struct WriteCase {
  // Both ends are included, so 5-5 means one entry.
  std::uint8_t first, last;
};
std::ostream& operator<<(std::ostream& os, const WriteCase& c) {
  return os << "entries " << int{c.first} << "-" << int{c.last};
}

class WritePaletteRangeTest : public PaletteTest,
                              public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WritePaletteRangeTest, SendsTheRangeAfterARetraceWithInterruptsOffAroundTheBytesOnly) {
  const auto [first, last] = GetParam();
  const PaletteBuffer source = Pattern();
  // Taken before the call, because the entries outside the range are expected to keep these
  // values.
  const PaletteBuffer before = DacContents(machine_);
  StartLogInDisplay();

  vga13::WritePalette(source, first, last);

  // An entry is three bytes and last is inclusive: entries 0-16 are bytes 0 to 50, with end = 51.
  // The sum last + 1 is made in int, so 255 gives 256 and an end of 768 instead of wrapping to 0.
  const std::size_t begin = first * 3u, end = (last + 1) * 3u;
  PaletteBuffer expected = before;
  std::copy(source.begin() + begin, source.begin() + end, expected.begin() + begin);
  EXPECT_EQ(DacContents(machine_), expected);

  // Protocol: the wait, the write index, CLI, the bytes through 3C9h in order, STI.
  const std::string wait = RetraceWait(log());
  ASSERT_TRUE(IsWellFormedWait(wait)) << wait;
  const std::size_t n = end - begin;
  // The 3 stands for the index write, CLI and STI. For entries 0-16 that makes 54 records after
  // the wait.
  ASSERT_EQ(log().size(), wait.size() + 3 + n);
  auto it = log().begin() + static_cast<std::ptrdiff_t>(wait.size());
  EXPECT_EQ(it->op, IoRecord::Op::kOut);
  EXPECT_EQ(it->port, 0x3C8);
  // The index is written once; the DAC moves on to the next entry by itself after three data
  // bytes.
  EXPECT_EQ(it->value, first);
  ++it;
  EXPECT_EQ(it->op, IoRecord::Op::kCli);
  ++it;
  for (std::size_t i = 0; i < n; ++i, ++it) {
    ASSERT_EQ(it->op, IoRecord::Op::kOut) << "byte " << i;
    ASSERT_EQ(it->port, 0x3C9) << "byte " << i;
    // The order matters because the DAC takes the bytes as red, green and blue in turn; one byte
    // lost or added would shift the components of what follows.
    ASSERT_EQ(it->value, source[begin + i]) << "byte " << i;
  }
  EXPECT_EQ(it->op, IoRecord::Op::kSti);
  // The transfer starts as the retrace ends.
  EXPECT_TRUE(platform::InRetrace(crt_, elapsed_ns() - 1));
  // One nanosecond earlier the retrace was still on, so the call returns exactly at its end and
  // the transfer itself takes no emulated time.
  EXPECT_FALSE(platform::InRetrace(crt_, elapsed_ns()));
}

INSTANTIATE_TEST_SUITE_P(Ranges, WritePaletteRangeTest,
                         ::testing::Values(WriteCase{0, 255},  // 768 bytes from byte 0
                                           WriteCase{0, 16},   // 51 bytes; 17-255 untouched
                                           WriteCase{5, 5},    // bytes 15-17 to entry 5
                                           WriteCase{255, 255}, WriteCase{17, 254}));

// An empty range must return before the retrace wait: the log stays empty and the clock does not
// move.
TEST_F(PaletteTest, WritePaletteWithFirstAfterLastDoesNothing) {
  const PaletteBuffer before = DacContents(machine_);
  StartLogInDisplay();
  const std::int64_t start = machine_.now_ns();

  vga13::WritePalette(Pattern(), 200, 10);
  vga13::WritePalette(Pattern(), 255, 0);

  EXPECT_EQ(DacContents(machine_), before);
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(machine_.now_ns(), start);
}

TEST_F(PaletteTest, WritePaletteEnablesInterruptsAfterwardsWhateverTheirStateBefore) {
  // Interrupts are off on entry, yet must be on after the call: the routine ends with STI and does
  // not restore the earlier state. A caller that needs them off has to disable them again.
  platform::DisableInterrupts();
  vga13::WritePalette(Pattern(), 0, 16);
  EXPECT_TRUE(machine_.interrupts_enabled());

  platform::DisableInterrupts();
  PaletteBuffer palette;
  vga13::ReadPalette(palette);
  EXPECT_TRUE(machine_.interrupts_enabled());
}

// --- ReadPalette -----------------------------------------------------------------------------

TEST_F(PaletteTest, ReadPaletteSetsIndexZeroWithOneWordWriteAndReadsAll768Bytes) {
  vga13::WritePalette(Pattern(), 0, 255);
  // After entry 7 has been written the DAC's index points past it, so a read that did not set the
  // index would not begin at entry 0.
  vga13::WritePalette(Pattern(), 7, 7);  // leaves the DAC's index mid-table
  StartLogInDisplay();
  PaletteBuffer palette = Filled(0xAA);  // no byte the DAC can hold

  vga13::ReadPalette(palette);

  EXPECT_EQ(palette, Pattern());
  const std::string wait = RetraceWait(log());
  ASSERT_TRUE(IsWellFormedWait(wait)) << wait;
  // The 4 counts two index writes, CLI and STI; the rest are the 768 data reads.
  ASSERT_EQ(log().size(), wait.size() + 4 + 768);
  auto it = log().begin() + static_cast<std::ptrdiff_t>(wait.size());
  // A 16-bit write of 0 to 3C7h: 0 to the read index and 0 to the write index.
  EXPECT_EQ(it->op, IoRecord::Op::kOut);
  // The word goes out as two byte accesses, its low byte to 3C7h and its high byte to the next
  // port, so the log shows two records for it.
  EXPECT_EQ(it->port, 0x3C7);
  EXPECT_EQ(it->value, 0);
  ++it;
  EXPECT_EQ(it->op, IoRecord::Op::kOut);
  EXPECT_EQ(it->port, 0x3C8);
  EXPECT_EQ(it->value, 0);
  ++it;
  EXPECT_EQ(it->op, IoRecord::Op::kCli);
  ++it;
  for (int i = 0; i < 768; ++i, ++it) {
    ASSERT_EQ(it->op, IoRecord::Op::kIn) << "byte " << i;
    ASSERT_EQ(it->port, 0x3C9) << "byte " << i;
  }
  EXPECT_EQ(it->op, IoRecord::Op::kSti);
}

TEST_F(PaletteTest, ReadPaletteReturnsTheModesStandardPalette) {
  PaletteBuffer palette = Filled(0xAA);
  vga13::ReadPalette(palette);
  EXPECT_EQ(palette, DacContents(machine_));

  // The buffer still holds the graphics mode's palette here, so the second read has to replace it
  // with what the DAC holds after the switch.
  vga13::SetVideoMode(vga13::kModeText);
  vga13::ReadPalette(palette);
  EXPECT_EQ(palette, DacContents(machine_));
}

// --- FadeStep --------------------------------------------------------------------------------

struct FadeRangeCase {
  std::uint8_t first, last;
  // For first <= last these are first * 3 and (last + 1) * 3; equal values mean that no byte
  // changes.
  int changed_begin, changed_end;  // bytes [begin, end) change
};
std::ostream& operator<<(std::ostream& os, const FadeRangeCase& c) {
  return os << "entries " << int{c.first} << "-" << int{c.last};
}

class FadeStepRangeTest : public PaletteTest,
                          public ::testing::WithParamInterface<FadeRangeCase> {};

TEST_P(FadeStepRangeTest, ChangesExactlyTheBytesOfTheRangeAndNoPort) {
  const FadeRangeCase c = GetParam();
  // With 40 everywhere and a target of 0, one step gives 39 inside the range and leaves 40 outside
  // it, so one value per byte decides the case.
  PaletteBuffer palette = Filled(40);
  const PaletteBuffer target = Filled(0);
  machine_.EnableIoLog(true);
  const std::int64_t start = machine_.now_ns();

  vga13::FadeStep(palette, target, c.first, c.last);

  for (int i = 0; i < vga13::kPaletteBytes; ++i) {
    const bool in_range = i >= c.changed_begin && i < c.changed_end;
    ASSERT_EQ(palette[i], in_range ? 39 : 40) << "byte " << i;
  }
  EXPECT_EQ(target, Filled(0));
  // FadeStep works on the buffer in memory and does not wait; showing the result takes a separate
  // WritePalette() call.
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(machine_.now_ns(), start);
}

INSTANTIATE_TEST_SUITE_P(Ranges, FadeStepRangeTest,
                         ::testing::Values(FadeRangeCase{0, 16, 0, 51},
                                           FadeRangeCase{255, 255, 765, 768},
                                           FadeRangeCase{5, 5, 15, 18},
                                           FadeRangeCase{0, 255, 0, 768},
                                           FadeRangeCase{17, 16, 0, 0},  // first > last
                                           FadeRangeCase{255, 0, 0, 0}));

struct FadeCallsCase {
  std::uint8_t from, to;
  // The number of steps made, then the value that the whole buffer must hold.
  int calls;
  std::uint8_t after;
};
std::ostream& operator<<(std::ostream& os, const FadeCallsCase& c) {
  return os << int{c.from} << " toward " << int{c.to} << ", " << c.calls << " calls";
}

class FadeStepCallsTest : public PaletteTest,
                          public ::testing::WithParamInterface<FadeCallsCase> {};

TEST_P(FadeStepCallsTest, MovesOneUnitPerCallAndStopsAtTheTarget) {
  const FadeCallsCase c = GetParam();
  PaletteBuffer palette = Filled(c.from);
  const PaletteBuffer target = Filled(c.to);
  for (int i = 0; i < c.calls; ++i) vga13::FadeStep(palette, target, 0, 255);
  EXPECT_EQ(palette, Filled(c.after));
}

// From 42 toward 0, 32 calls leave 10. From 250 toward 255 the target is reached after 5 calls,
// and the other 5 must neither pass it nor wrap to 0. The values above 63 show that bytes are not
// cut to the DAC's 6 bits.
INSTANTIATE_TEST_SUITE_P(Calls, FadeStepCallsTest,
                         ::testing::Values(FadeCallsCase{42, 0, 32, 10},
                                           FadeCallsCase{63, 0, 63, 0},
                                           FadeCallsCase{63, 0, 100, 0},  // stays at 0
                                           FadeCallsCase{0, 63, 1, 1}, FadeCallsCase{0, 63, 63, 63},
                                           FadeCallsCase{20, 20, 5, 20},
                                           FadeCallsCase{200, 0, 1, 199},  // bytes as they are
                                           FadeCallsCase{250, 255, 10, 255}));

TEST_F(PaletteTest, FadeStepTowardItselfOrAnEqualBufferChangesNothing) {
  PaletteBuffer palette = Pattern();
  // The same buffer serves as palette and target, so the routine has to cope with both arguments
  // naming the same memory.
  vga13::FadeStep(palette, palette, 0, 255);
  EXPECT_EQ(palette, Pattern());

  const PaletteBuffer equal = Pattern();
  vga13::FadeStep(palette, equal, 0, 255);
  EXPECT_EQ(palette, Pattern());
}

TEST_F(PaletteTest, FadeStepMovesEachComponentTowardItsOwnTarget) {
  PaletteBuffer palette = Filled(30);
  PaletteBuffer target = Filled(30);
  const std::uint8_t entry[3] = {10, 30, 50};  // red falls, green stays, blue rises
  // Entry 9 occupies bytes 27-29. The other entries already equal their target of 30.
  std::copy(entry, entry + 3, target.begin() + 3 * 9);
  vga13::FadeStep(palette, target, 0, 255);
  EXPECT_EQ(palette[27], 29);
  EXPECT_EQ(palette[28], 30);
  EXPECT_EQ(palette[29], 31);
}

// --- The retrace wait ------------------------------------------------------------------------

struct WaitCase {
  const char* name;
  // A function instead of a number, because the table is built before a fixture exists to supply
  // the timing.
  std::int64_t (*start_ns)(const platform::CrtTiming&);  // elapsed time of the call
  int ends_with_frame;                                   // the retrace whose end it returns at
};

// A call made during a retrace, or just as it starts, returns at the end of that same retrace. A
// call 1 ns after the end of retrace 1 has missed it and must wait for the end of retrace 2.
const WaitCase kWaitCases[] = {
    {"AtTheModeSwitch", [](const platform::CrtTiming&) { return std::int64_t{0}; }, 0},
    {"MidRetrace",
     [](const platform::CrtTiming& crt) { return platform::RetraceStartNs(crt, 2) + 20'000; }, 2},
    {"AtTheRetraceStart",
     [](const platform::CrtTiming& crt) { return platform::RetraceStartNs(crt, 3); }, 3},
    {"JustAfterARetrace",
     [](const platform::CrtTiming& crt) {
       return platform::NextRetraceEdge(crt, platform::RetraceStartNs(crt, 1)) + 1;
     },
     2},
};

struct WaitingRoutine {
  const char* name;
  void (*call)();
};

// Two rows of 8 bytes for ShiftRowsLeft. It has static storage because the lambdas in the table
// may not capture anything.
std::uint8_t scratch[16];
const WaitingRoutine kWaitingRoutines[] = {
    {"WaitRetrace", [] { vga13::WaitRetrace(); }},
    {"ReadPalette",
     [] {
       PaletteBuffer palette;
       vga13::ReadPalette(palette);
     }},
    {"WritePalette", [] { vga13::WritePalette(Pattern(), 0, 255); }},
    {"ShiftRowsLeft", [] { vga13::ShiftRowsLeft(scratch, 8, 3, 2); }},
};

// The parameter is a pair of start time and routine; Combine below forms the 4 * 4 = 16 pairs.
class RetraceWaitTest : public PaletteTest,
                        public ::testing::WithParamInterface<std::tuple<WaitCase, WaitingRoutine>> {
};

TEST_P(RetraceWaitTest, ReturnsAtTheFirstEndOfARetraceItSees) {
  const auto& [when, routine] = GetParam();
  AdvanceToElapsed(when.start_ns(crt_));
  routine.call();
  // Exact equality means that the routine waits once, and that the work it does after the wait
  // does not move the clock.
  EXPECT_EQ(elapsed_ns(), RetraceEndNs(when.ends_with_frame));
}

INSTANTIATE_TEST_SUITE_P(Starts, RetraceWaitTest,
                         ::testing::Combine(::testing::ValuesIn(kWaitCases),
                                            ::testing::ValuesIn(kWaitingRoutines)),
                         [](const auto& test_info) {
                           // Joins both names, routine first, for example WritePaletteMidRetrace.
                           // Neither part alone would be unique among the pairs.
                           return std::string(std::get<1>(test_info.param).name) +
                                  std::get<0>(test_info.param).name;
                         });

TEST_F(PaletteTest, WaitRetraceTouchesOnlyTheStatusPort) {
  StartLogInDisplay();
  vga13::WaitRetrace();
  const std::string wait = RetraceWait(log());
  EXPECT_TRUE(IsWellFormedWait(wait)) << wait;
  // The polls make up the whole log, so there is no CLI or STI around the wait and no access to
  // the DAC.
  EXPECT_EQ(log().size(), wait.size());
  EXPECT_TRUE(machine_.interrupts_enabled());
}

}  // namespace
