/*
 * Reads the BIOS tick count and waits by polling it.
 */
#include "platform/pc.h"
#include "util/util.h"

namespace util {

std::int32_t GetTicks() {
  platform::Registers regs;
  regs.set_ah(0x00);
  platform::Intr(0x1A, regs);
  return static_cast<std::int32_t>((std::uint32_t{regs.cx} << 16) | regs.dx);
}

void WaitTicks(std::int32_t ticks) {
  std::int32_t start = GetTicks();
  std::int32_t last = start;
  std::int32_t now = start;
  do {
    now = GetTicks();
    // With start 97 and last 99, start becomes -3, so a count of 0 means 3 ticks.
    if (now < last) start -= last + 1;  // midnight: rebase so the count runs on
    last = now;
  } while (now - start < ticks);
}

}  // namespace util
