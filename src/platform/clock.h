// Time on the emulated PC. All emulated time is integer nanoseconds; every period edge is
// computed from its index (tick k at k * 65536 / 1,193,182 s after midnight), never by adding
// rounded periods, so nothing drifts however long a run lasts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::int64_t kNsPerSecond = 1'000'000'000;
inline constexpr std::int64_t kPitHz = 1'193'182;        // the timer's input clock
inline constexpr std::int64_t kPitTickDivisor = 65'536;  // one BIOS tick: 65536 PIT periods
// The BIOS counts ticks from midnight and wraps at 1800B0h, a little short of a full day.
inline constexpr std::int64_t kTicksPerDay = 0x1800B0;  // 1,573,040

// Emulated nanoseconds after midnight at which tick k begins (k ticks since midnight), rounded
// up so that TicksAt(TickEdgeNs(k)) == k exactly.
std::int64_t TickEdgeNs(std::int64_t k);
// Whole ticks from midnight to `ns` after midnight (not wrapped at the day's end).
std::int64_t TicksAt(std::int64_t ns);
// Length of the BIOS day: the start of tick kTicksPerDay.
std::int64_t DayLengthNs();

// Parses "HH:MM:SS" or "HH:MM:SS.ff" (hundredths; more digits are allowed and read as a
// fraction) into nanoseconds after midnight. Empty for anything malformed or out of range.
std::optional<std::int64_t> ParseTimeOfDay(std::string_view text);
// "HH:MM:SS.ff" for nanoseconds after midnight (truncated to hundredths).
std::string FormatTimeOfDay(std::int64_t ns);

}  // namespace platform
