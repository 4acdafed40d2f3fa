// The wall clock's time of day, as the emulated PC's clock starts from it.
#pragma once

#include <cstdint>

namespace host {

// The local time of day now, in nanoseconds after midnight.
std::int64_t LocalTimeOfDayNs();

}  // namespace host
