#include "platform/bios_clock.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

std::int64_t CountOf(const Registers& regs) {
  return std::int64_t{regs.cx} << 16 | regs.dx;
}

// The device alone: the machine's clock is handed in, so a day's end is two ticks away.
TEST(BiosClockDevice, WrapsAtTheDaysEndAndFlagsItToOneReadOnly) {
  const std::int64_t start = TickEdgeNs(kTicksPerDay - 2);
  BiosClock clock(start);
  Registers regs;
  clock.ReadTicks(regs, 0);
  EXPECT_EQ(CountOf(regs), kTicksPerDay - 2);
  EXPECT_EQ(regs.al(), 0);
  EXPECT_EQ(clock.NextTickNs(0), TickEdgeNs(kTicksPerDay - 1) - start);
  const std::int64_t midnight = clock.NextTickNs(clock.NextTickNs(0));
  EXPECT_EQ(clock.TickCount(midnight - 1), kTicksPerDay - 1);
  EXPECT_EQ(clock.TickCount(midnight), 0);
  clock.ReadTicks(regs, midnight + 1);
  EXPECT_EQ(CountOf(regs), 0);
  EXPECT_EQ(regs.al(), 1);
  clock.ReadTicks(regs, midnight + 2);
  EXPECT_EQ(regs.al(), 0);
}

TEST(BiosClockDevice, DosTimeIsTheTickCountToTheHundredth) {
  struct Case {
    std::int64_t start_ns;
    std::int64_t later_ns;
    int hour, minute, second, hundredths;
  } cases[] = {
      {0, 0, 0, 0, 0, 0},
      {0, 60'000'000, 0, 0, 0, 5},  // tick 1, at 54.93 ms, is 5 hundredths, not 6
      // The time is the tick's, not the clock's: tick 901,777 began at 13:45:30.46.
      {*ParseTimeOfDay("13:45:30.50"), 0, 13, 45, 30, 46},
      {0, *ParseTimeOfDay("13:45:30.50"), 13, 45, 30, 46},
      // The BIOS day's last tick reads 23:59:59.79; the next is midnight again.
      {TickEdgeNs(kTicksPerDay - 1), 0, 23, 59, 59, 79},
      {TickEdgeNs(kTicksPerDay - 1), TickEdgeNs(kTicksPerDay) - TickEdgeNs(kTicksPerDay - 1), 0, 0,
       0, 0},
  };
  for (const auto& c : cases) {
    BiosClock clock(c.start_ns);
    Registers regs;
    clock.ReadTime(regs, c.later_ns);
    EXPECT_EQ(regs.cx >> 8, c.hour) << c.start_ns << " + " << c.later_ns;
    EXPECT_EQ(regs.cx & 0xFF, c.minute) << c.start_ns << " + " << c.later_ns;
    EXPECT_EQ(regs.dx >> 8, c.second) << c.start_ns << " + " << c.later_ns;
    EXPECT_EQ(regs.dx & 0xFF, c.hundredths) << c.start_ns << " + " << c.later_ns;
  }
}

}  // namespace
}  // namespace platform
