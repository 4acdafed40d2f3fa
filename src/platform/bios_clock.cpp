// INT 1Ah AH=00h, the BIOS time of day: ticks since midnight in CX:DX and the midnight flag in
// AL, which the read clears. A spinning poll skips the clock to the next tick boundary.
#include "platform/clock.h"
#include "platform/machine.h"

namespace platform {

void Machine::BiosClock(Registers& regs) {
  if (regs.ah() != 0x00) {
    NoteActivity();
    return;
  }
  auto count = static_cast<std::uint32_t>(TickCount());
  if (Spinning(PollSource::kTicks, count)) {
    AdvanceTo(TickEdgeNs(AbsoluteTicks() + 1) - config_.start_time_of_day_ns);
    count = static_cast<std::uint32_t>(TickCount());
  }
  NotePoll(PollSource::kTicks, count);
  std::int64_t days = AbsoluteTicks() / kTicksPerDay;
  regs.set_al(days > midnights_reported_ ? 1 : 0);
  midnights_reported_ = days;
  regs.cx = static_cast<std::uint16_t>(count >> 16);
  regs.dx = static_cast<std::uint16_t>(count);
}

}  // namespace platform
