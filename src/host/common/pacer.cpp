#include "host/common/pacer.h"

#include <thread>

namespace host {

void RealTimePacer::WaitUntil(std::int64_t emulated_ns) {
  auto now = std::chrono::steady_clock::now();
  auto emulated = std::chrono::nanoseconds(emulated_ns);
  if (!started_) {
    started_ = true;
    origin_ = now - emulated;
    return;
  }
  auto due = origin_ + emulated;
  if (now - due > std::chrono::nanoseconds(kMaxLagNs)) {
    origin_ = now - emulated;
    return;
  }
  if (due > now) std::this_thread::sleep_until(due);
}

}  // namespace host
