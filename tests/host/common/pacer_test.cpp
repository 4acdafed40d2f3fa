// The pacing rule every pacer keeps: when a wait lasts, when it is left out, when the origin
// moves instead.
#include "host/common/pacer.h"

#include <gtest/gtest.h>

#include <optional>

namespace host {
namespace {

// Nanoseconds in a millisecond, the unit of the times passed to Pace.
constexpr std::int64_t kMs = 1'000'000;

TEST(Pace, WaitsUntilTheEmulatedTimeHasPassedSinceTheOrigin) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> origin;
    std::int64_t emulated, wall;
    PaceStep expected;
  };
  // The wait is origin + emulated - wall: 100 + 20 - 110 = 10 ms in the second case. A moved
  // origin is wall - emulated, so the first wait gives 1000 - 40 = 960 ms and sleeps nothing. Both
  // limits are tested at the exact value and one nanosecond past it, since equality neither sleeps
  // nor moves the origin.
  const Case cases[] = {
      {"the first wait sets the origin", std::nullopt, 40 * kMs, 1000 * kMs, {960 * kMs, 0, true}},
      {"ahead: sleeps the difference", 100 * kMs, 20 * kMs, 110 * kMs, {100 * kMs, 10 * kMs}},
      {"just past the slack: sleeps", 0, kPaceSlackNs + 1, 0, {0, kPaceSlackNs + 1}},
      {"within the slack: left out", 0, kPaceSlackNs, 0, {0, 0}},
      {"on time", 0, 5 * kMs, 5 * kMs, {0, 0}},
      {"behind: runs on", 0, 5 * kMs, 5 * kMs + kMaxLagNs, {0, 0}},
      {"far behind (a stall): the origin moves",
       0,
       5 * kMs,
       5 * kMs + kMaxLagNs + 1,
       {kMaxLagNs + 1, 0, true}},
      {"a negative origin is an origin", -50 * kMs, 60 * kMs, 0, {-50 * kMs, 10 * kMs}},
  };
  for (const Case& c : cases) {
    const PaceStep step = Pace(c.origin, c.emulated, c.wall);
    EXPECT_EQ(step.origin_ns, c.expected.origin_ns) << c.what;
    EXPECT_EQ(step.wait_ns, c.expected.wait_ns) << c.what;
    EXPECT_EQ(step.origin_moved, c.expected.origin_moved) << c.what;
  }
}

TEST(Pace, AfterAStallTheRunGoesOnFromTheNewOrigin) {
  // Each step's origin must be handed to the next call, as Pace gets its past only through that
  // argument. The stall moves the origin to 2000 - 10 = 1990 ms, so the last wait is 1990 + 30 -
  // 2005 = 15 ms, with no rush to catch up the lost time.
  PaceStep step = Pace(std::nullopt, 0, 0);
  step = Pace(step.origin_ns, 10 * kMs, 2000 * kMs);  // stopped for two seconds
  ASSERT_TRUE(step.origin_moved);
  step = Pace(step.origin_ns, 30 * kMs, 2005 * kMs);
  EXPECT_EQ(step.wait_ns, 15 * kMs);
  EXPECT_FALSE(step.origin_moved);
}

}  // namespace
}  // namespace host
