/*
 * Adds the start time of day to the machine's clock and counts whole ticks unwrapped, so that one
 * number yields both the count within the day and the midnights passed.
 */
#include "platform/bios_clock.h"

namespace platform {

// Ticks(0) reads start_ns_, so that member must stay declared first.
BiosClock::BiosClock(std::int64_t start_time_of_day_ns)
    : start_ns_(start_time_of_day_ns), midnights_reported_(Ticks(0) / kTicksPerDay) {}

std::int64_t BiosClock::Ticks(std::int64_t now_ns) const {
  return TicksAt(start_ns_ + now_ns);
}

std::int64_t BiosClock::NextTickNs(std::int64_t now_ns) const {
  return TickEdgeNs(Ticks(now_ns) + 1) - start_ns_;
}

void BiosClock::ReadTicks(Registers& regs, std::int64_t now_ns) {
  auto count = static_cast<std::uint32_t>(TickCount(now_ns));
  std::int64_t days = Ticks(now_ns) / kTicksPerDay;
  // Several midnights since the last read still give 1, not a count.
  regs.set_al(days > midnights_reported_ ? 1 : 0);
  midnights_reported_ = days;
  regs.cx = static_cast<std::uint16_t>(count >> 16);
  regs.dx = static_cast<std::uint16_t>(count);
}

// DOS keeps the time of day from the BIOS tick count, to the hundredth.
void BiosClock::ReadTime(Registers& regs, std::int64_t now_ns) const {
  // Tick 1 gives 65536 * 100 / 1193182 = 5, so the time reads 00:00:00.05.
  std::int64_t hundredths = TickCount(now_ns) * kPitTickDivisor * 100 / kPitHz;
  regs.cx = static_cast<std::uint16_t>((hundredths / 360000) << 8 | (hundredths / 6000 % 60));
  regs.dx = static_cast<std::uint16_t>((hundredths / 100 % 60) << 8 | (hundredths % 100));
}

}  // namespace platform
