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
      {"-1:00:00", std::nullopt},
      {"00:-1:00", std::nullopt},
      {"+1:00:00", std::nullopt},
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
  const std::int64_t ten = *ParseTimeOfDay("10:00:00");
  TestMachine t({.start_time_of_day_ns = ten});
  const std::int64_t k = TicksAt(ten);
  EXPECT_EQ(CountOf(ReadTicks()), k);
  // A first repeat is answered at once: the read may be the start of a new wait.
  EXPECT_EQ(CountOf(ReadTicks()), k);
  EXPECT_EQ(t.machine.now_ns(), 0);
  // A second repeat with nothing between is a spin: the clock moves to the tick's edge, and
  // the poll sees the new count there, not a later one.
  EXPECT_EQ(CountOf(ReadTicks()), k + 1);
  EXPECT_EQ(t.machine.now_ns(), TickEdgeNs(k + 1) - ten);
  EXPECT_EQ(CountOf(ReadTicks()), k + 1);
  EXPECT_EQ(CountOf(ReadTicks()), k + 2);
  EXPECT_EQ(t.machine.now_ns(), TickEdgeNs(k + 2) - ten);
}

TEST(BiosClock, OtherActivityBetweenPollsStopsTheSkip) {
  TestMachine t;
  ReadTicks();
  ReadTicks();
  NoSound();  // anything observable between two polls
  ReadTicks();
  EXPECT_EQ(t.machine.now_ns(), 0);
}

TEST(BiosClock, WrapsAtMidnightAndReportsItOnce) {
  // Start two ticks before the BIOS day ends.
  std::int64_t start = TickEdgeNs(kTicksPerDay - 2);
  TestMachine t({.start_time_of_day_ns = start});
  EXPECT_EQ(CountOf(ReadTicks()), kTicksPerDay - 2);
  t.machine.AdvanceTo(TickEdgeNs(kTicksPerDay - 1) - start);
  EXPECT_EQ(CountOf(ReadTicks()), kTicksPerDay - 1);
  t.machine.AdvanceTo(TickEdgeNs(kTicksPerDay) - start);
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
