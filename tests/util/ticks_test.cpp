/*
 * Checks the tick wait and the tick counter against an emulated clock. Each test starts a machine
 * at a chosen time of day, lets the wait advance the emulated time, and compares the result with
 * the computed tick boundaries. The machine must exist before the wait is called.
 */
#include <gtest/gtest.h>

#include "../platform/test_machine.h"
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
  // now_ns() counts from the machine's start while TickEdgeNs() counts from midnight, hence the
  // subtraction of kTen.
  EXPECT_EQ(t.machine.now_ns(), TickEdgeNs(k + 1) - kTen);
  WaitTicks(1);  // begun right at a boundary: lasts a whole tick
  EXPECT_EQ(t.machine.now_ns(), TickEdgeNs(k + 2) - kTen);
}

TEST(WaitTicks, NTicksLastMoreThanNMinusOneAndAtMostN) {
  TestMachine t({.start_time_of_day_ns = kTen + 1});
  std::int64_t start = t.machine.now_ns();
  WaitTicks(90);
  double seconds = static_cast<double>(t.machine.now_ns() - start) / 1e9;
  // With ticks of about 54.925 ms, 89 ticks take 4.888 s and 90 take 4.943 s; the bounds lie just
  // inside these.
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
  // Three ticks lead up to midnight, where the count restarts at 0, and the other seven follow it.
  EXPECT_EQ(GetTicks(), 7);
  EXPECT_NEAR(static_cast<double>(t.machine.now_ns()) / 1e9, 10 * 0.0549254, 0.06);
}

TEST(GetTicks, IsTheFull32BitCount) {
  TestMachine t({.start_time_of_day_ns = 5LL * 3600 * platform::kNsPerSecond});
  EXPECT_EQ(GetTicks(), platform::TicksAt(5LL * 3600 * platform::kNsPerSecond));
  EXPECT_GT(GetTicks(), 65535);
}

}  // namespace
}  // namespace util
