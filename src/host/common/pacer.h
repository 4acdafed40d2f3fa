// Pacing the machine against the wall clock.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/host.h"

namespace host {

// Holds the machine back so that emulated time runs with the wall clock: emulated time 0 is
// the moment of the first WaitUntil, and WaitUntil(t) sleeps until t has passed since then on
// the steady clock. When the process falls more than kMaxLagNs behind (it was stopped, or the
// host stalled), the pacer moves its origin instead of letting the machine race to catch up.
class RealTimePacer final : public platform::Pacer {
 public:
  static constexpr std::int64_t kMaxLagNs = 250'000'000;

  void WaitUntil(std::int64_t emulated_ns) override;

 private:
  bool started_ = false;
  std::chrono::steady_clock::time_point origin_;
};

}  // namespace host
