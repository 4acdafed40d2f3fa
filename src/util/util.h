// The intro's clock and file helpers: the BIOS tick count, waits counted in ticks, and a probe
// that tells whether a file can be opened for reading and writing.
#pragma once

#include <cstdint>
#include <string_view>

namespace util {

// Ticks since midnight (about 18.2 a second) from the BIOS time-of-day service, INT 1Ah
// AH=00h: CX * 65536 + DX. The midnight flag the service returns is not used.
std::int32_t GetTicks();

// Returns once at least `ticks` (>= 1) ticks have passed since the call, polling GetTicks.
// WaitTicks(1) returns at the next tick boundary. A count that goes down is the BIOS's wrap to
// 0 at midnight: the wait keeps counting across it, the step from the day's last count to 0 as
// one tick, so a wait that spans midnight lasts as long as any other rather than a day.
void WaitTicks(std::int32_t ticks);

// True when the file `name` can be opened for reading and writing (DOS access code 2) and closed
// again; false otherwise, always for an empty name. DOS is given at most the name's first 79
// characters. It never ends the program and leaves no error pending.
bool FileExists(std::string_view name);

// The longest name DOS is handed: a file name record holds 79 characters and a terminating NUL.
inline constexpr std::size_t kMaxDosName = 79;

// `name` as the NUL-terminated string handed to DOS, cut to kMaxDosName characters.
struct DosName {
  explicit DosName(std::string_view name);
  char text[kMaxDosName + 1];
};

}  // namespace util
