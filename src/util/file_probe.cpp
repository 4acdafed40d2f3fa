/*
 * Probes a file through DOS: opens it by INT 21h, then closes the handle it got.
 */
#include <algorithm>

#include "platform/pc.h"
#include "util/util.h"

namespace util {

DosName::DosName(std::string_view name) {
  std::size_t n = std::min(name.size(), kMaxDosName);
  std::copy_n(name.data(), n, text);
  text[n] = '\0';
}

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  DosName dos_name(name);
  platform::Registers regs;
  regs.set_ah(0x3D);
  regs.set_al(0x02);  // read and write
  regs.ds_dx = dos_name.text;
  platform::Intr(0x21, regs);
  if (regs.carry()) return false;
  // Kept aside because the registers are cleared before the close call needs the handle in BX.
  std::uint16_t handle = regs.ax;
  regs = {};
  regs.set_ah(0x3E);
  regs.bx = handle;
  platform::Intr(0x21, regs);
  return !regs.carry();
}

}  // namespace util
