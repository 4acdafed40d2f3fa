// Waiting for what a test needs to see (a window, a line, a picture) instead of for a fixed
// time: as short as the machine allows, and no flaky guess on a slow one.
#pragma once

#include <chrono>
#include <thread>

namespace vorintro_testing {

// Asks `ready` every few milliseconds until it holds or `timeout` has passed; whether it held.
template <typename Ready>
bool WaitUntil(Ready ready, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vorintro_testing
