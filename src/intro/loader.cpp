// LoadStarFrames: probe the data file, allocate all 41 frame buffers, read one record straight
// into each, close. Every operation is followed at once by the check of its result.
#include "intro/intro.h"
#include "platform/pc.h"
#include "util/util.h"

namespace intro {

namespace {
constexpr char kMissingMessage[] = "Sorry, but you need to have DAZAREVI.DAT to run this intro.";

void WriteLine(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) platform::WriteChar(*p);
  platform::WriteChar('\r');
  platform::WriteChar('\n');
}
}  // namespace

void LoadStarFrames() {
  if (!util::FileExists(StarFrameFile)) {
    WriteLine(kMissingMessage);
    platform::Halt(kMissingDataFileStatus);
  }
  for (int i = 1; i <= FrameCount; ++i) {
    StarFrames[i - 1] = static_cast<std::uint8_t*>(platform::GetMem(FrameRecordSize));
    if (StarFrames[i - 1] == nullptr) FatalError(203, kPlaceAllocate);
  }

  util::DosName name(StarFrameFile);
  platform::Registers regs;
  regs.set_ah(0x3D);
  regs.set_al(0x02);  // read and write, as the probe opened it
  regs.ds_dx = name.text;
  platform::Intr(0x21, regs);
  if (regs.carry()) FatalError(regs.ax, kPlaceOpen);
  const std::uint16_t handle = regs.ax;

  for (int i = 1; i <= FrameCount; ++i) {
    regs = {};
    regs.set_ah(0x3F);
    regs.bx = handle;
    regs.cx = FrameRecordSize;
    regs.ds_dx = StarFrames[i - 1];
    platform::Intr(0x21, regs);
    if (regs.carry()) FatalError(regs.ax, kPlaceRead);
    if (regs.ax < FrameRecordSize) FatalError(100, kPlaceRead);
  }

  regs = {};
  regs.set_ah(0x3E);
  regs.bx = handle;
  platform::Intr(0x21, regs);
  if (regs.carry()) FatalError(regs.ax, kPlaceClose);
}

}  // namespace intro
