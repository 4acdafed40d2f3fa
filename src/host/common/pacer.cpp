/*
 * Paces emulated time on the steady clock: Wait reads the clock, has Pace choose origin and sleep,
 * and stores the origin for the next call, which Postpone shifts.
 */
#include "host/common/pacer.h"

#include <chrono>
#include <thread>

namespace host {

PaceStep Pace(std::optional<std::int64_t> origin_ns, std::int64_t emulated_ns, std::int64_t wall_ns,
              std::int64_t slack_ns) {
  if (!origin_ns || wall_ns - (*origin_ns + emulated_ns) > kMaxLagNs) {
    // With origin 0, emulated 100 ms and wall 400 ms, the lag of 300 ms moves the origin to 300
    // ms.
    return {.origin_ns = wall_ns - emulated_ns, .wait_ns = 0, .origin_moved = true};
  }
  std::int64_t ahead = *origin_ns + emulated_ns - wall_ns;
  // Past the slack the whole lead is slept: 4 ms ahead gives 0, 5 ms gives 5.
  return {.origin_ns = *origin_ns, .wait_ns = ahead > slack_ns ? ahead : 0};
}

std::int64_t RealTimePacer::SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

PaceStep RealTimePacer::Wait(std::int64_t emulated_ns) {
  const std::int64_t now = SteadyNowNs();
  PaceStep step = Pace(origin_ns_, emulated_ns, now);
  origin_ns_ = step.origin_ns;
  if (step.wait_ns > 0) {
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now + step.wait_ns)));
  }
  return step;
}

void RealTimePacer::Postpone(std::int64_t ns) {
  if (origin_ns_) *origin_ns_ += ns;
}

}  // namespace host
