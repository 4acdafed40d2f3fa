/*
 * Splits a single clock reading into local whole seconds and a fraction, so both parts describe
 * the same instant.
 */
#include "host/common/local_time.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace host {

std::int64_t LocalTimeOfDayNs() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  auto fraction = now - std::chrono::system_clock::from_time_t(seconds);
  std::int64_t fraction_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(fraction).count();
  if (fraction_ns < 0) fraction_ns = 0;
  // A leap second, 60, counts as 59, which keeps 23:59:60 below 24 hours.
  std::int64_t seconds_of_day =
      (local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59);
  return seconds_of_day * 1'000'000'000 + fraction_ns;
}

}  // namespace host
