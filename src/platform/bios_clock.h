// The BIOS's time of day: the tick count since midnight (INT 1Ah AH=00h: CX:DX, and the midnight
// flag in AL, cleared by the read) and the time DOS keeps from it (INT 21h AH=2Ch: CH hour, CL
// minute, DH second, DL hundredths). The count starts from the time of day the machine was
// started at and follows the machine's clock; it wraps to 0 at the end of the BIOS day
// (kTicksPerDay), and the first read after a wrap sees the flag set.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/pc.h"

namespace platform {

class BiosClock {
 public:
  // `start_time_of_day_ns`: after midnight, within the BIOS day.
  explicit BiosClock(std::int64_t start_time_of_day_ns);

  // Ticks since midnight at the machine's time `now_ns` (nanoseconds since the start).
  std::int64_t TickCount(std::int64_t now_ns) const { return Ticks(now_ns) % kTicksPerDay; }
  // The machine's time at which the next tick after `now_ns` begins.
  std::int64_t NextTickNs(std::int64_t now_ns) const;

  // INT 1Ah AH=00h at `now_ns`: the count in CX:DX, the midnight flag in AL.
  void ReadTicks(Registers& regs, std::int64_t now_ns);
  // INT 21h AH=2Ch at `now_ns`: the time of day, to the hundredth, from the tick count.
  void ReadTime(Registers& regs, std::int64_t now_ns) const;

 private:
  // Ticks from the midnight before the start, not wrapped.
  std::int64_t Ticks(std::int64_t now_ns) const;

  std::int64_t start_ns_;
  std::int64_t midnights_reported_;  // BIOS days already flagged to a read
};

}  // namespace platform
