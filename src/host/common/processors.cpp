/*
 * Counts the processors in the calling thread's affinity mask, falling back to the hardware count
 * if the call fails.
 */
#include "host/common/processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace host {

int UsableProcessors() {
  cpu_set_t set;
  int count = ::sched_getaffinity(0, sizeof set, &set) == 0
                  ? CPU_COUNT(&set)
                  : static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency() may return 0 when the count is unknown.
  return std::max(count, 1);
}

}  // namespace host
