#include "platform/clock.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "test_machine.h"

namespace platform {
namespace {

TEST(TickEdges, ComeFromTheirIndexAndAgreeWithTheCount) {
  // Tick k begins at k * 65536 / 1,193,182 s; far from midnight no rounding accumulates.
  for (std::int64_t k :
       std::initializer_list<std::int64_t>{0, 1, 18, 65535, 65536, 1'000'000, kTicksPerDay}) {
    std::int64_t edge = TickEdgeNs(k);
    EXPECT_EQ(TicksAt(edge), k);
    if (k > 0) {
      EXPECT_EQ(TicksAt(edge - 1), k - 1);
    }
  }
  EXPECT_EQ(TickEdgeNs(1), 54'925'402);                  // 54.9254012 ms, rounded up
  EXPECT_EQ(TickEdgeNs(1'000'000), 54'925'401'154'225);  // the exact product, not 10^6 sums
}

TEST(TimeOfDay, ParsesAndFormats) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> ns;
  } cases[] = {
      {"00:00:00", 0},
      {"12:34:56.78", ((12 * 60 + 34) * 60 + 56) * kNsPerSecond + 780'000'000},
      {"23:59:59.5", (86399LL * kNsPerSecond + 500'000'000)},
      {"24:00:00", std::nullopt},
      {"12:60:00", std::nullopt},
      {"1:00:00", std::nullopt},
      {"12:00:00.", std::nullopt},
      {"12:00:00x5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = ParseTimeOfDay(c.text);
    // The BIOS day is 1,573,040 ticks, a little short of 24 h: its last fraction is midnight.
    if (c.ns && *c.ns >= DayLengthNs()) {
      EXPECT_EQ(got, 0) << c.text;
    } else {
      EXPECT_EQ(got, c.ns) << c.text;
    }
  }
  EXPECT_EQ(FormatTimeOfDay(*ParseTimeOfDay("07:05:03.09")), "07:05:03.09");
}

using testing::TestMachine;

Registers ReadTicks() {
  Registers regs;
  regs.set_ah(0x00);
  Intr(0x1A, regs);
  return regs;
}

std::int64_t CountOf(const Registers& regs) {
  return std::int64_t{regs.cx} << 16 | regs.dx;
}

TEST(BiosClock, CountsTicksSinceMidnightInCxDx) {
  TestMachine t({.start_time_of_day_ns = *ParseTimeOfDay("10:00:00")});
  Registers regs = ReadTicks();
  EXPECT_EQ(CountOf(regs), TicksAt(10LL * 3600 * kNsPerSecond));
  EXPECT_GT(CountOf(regs), 65535);  // the full 32-bit count
  EXPECT_EQ(regs.al(), 0);
}

TEST(BiosClock, SpinningPollSkipsToTheNextTickWithoutMissingIt) {
  TestMachine t({.start_time_of_day_ns = *ParseTimeOfDay("10:00:00")});
  std::int64_t first = CountOf(ReadTicks());
  std::int64_t t0 = t.machine.now_ns();
  std::int64_t second = CountOf(ReadTicks());  // same count, nothing between: skips to the edge
  EXPECT_EQ(second, first + 1);
  std::int64_t edge =
      TickEdgeNs(TicksAt(*ParseTimeOfDay("10:00:00")) + 1) - *ParseTimeOfDay("10:00:00");
  EXPECT_EQ(t.machine.now_ns(), edge);
  EXPECT_GT(t.machine.now_ns(), t0);
  // A poll that sees a change does not skip: the next one reads the same count, at once.
  EXPECT_EQ(CountOf(ReadTicks()), second + 1);  // it was unchanged, so it skipped one tick
}

TEST(BiosClock, OtherActivityBetweenPollsStopsTheSkip) {
  TestMachine t;
  ReadTicks();
  std::int64_t before = t.machine.now_ns();
  NoSound();  // anything observable between two polls
  ReadTicks();
  EXPECT_EQ(t.machine.now_ns(), before);
}

TEST(BiosClock, WrapsAtMidnightAndReportsItOnce) {
  // Start two ticks before the BIOS day ends.
  std::int64_t start = TickEdgeNs(kTicksPerDay - 2);
  TestMachine t({.start_time_of_day_ns = start});
  EXPECT_EQ(CountOf(ReadTicks()), kTicksPerDay - 2);
  EXPECT_EQ(CountOf(ReadTicks()), kTicksPerDay - 1);
  Registers wrapped = ReadTicks();
  EXPECT_EQ(CountOf(wrapped), 0);
  EXPECT_EQ(wrapped.al(), 1);  // the midnight flag, cleared by this read
  EXPECT_EQ(ReadTicks().al(), 0);
}

TEST(DosTime, FollowsTheTickCount) {
  TestMachine t({.start_time_of_day_ns = *ParseTimeOfDay("13:45:30.50")});
  Registers regs;
  regs.set_ah(0x2C);
  Intr(0x21, regs);
  EXPECT_EQ(regs.cx >> 8, 13);
  EXPECT_EQ(regs.cx & 0xFF, 45);
  EXPECT_EQ(regs.dx >> 8, 30);
  EXPECT_NEAR(regs.dx & 0xFF, 50, 6);  // to the tick (5.5 hundredths)
}

}  // namespace
}  // namespace platform
