// The machine's routing: I/O ports to the VGA, the video segments to its memory, and the software
// interrupts to their services: INT 10h (video BIOS: set mode AH=00h, set cursor AH=02h), INT 1Ah
// (BIOS time of day AH=00h: ticks since midnight in CX:DX, the midnight flag in AL, cleared by
// the read) and INT 21h (DOS: standard output, the time, files, process end). Polls of port 3DAh
// and of the BIOS clock fast-forward the clock when the program spins on them (PollWatch).
#include <cstdio>
#include <string>

#include "platform/fault.h"
#include "platform/machine.h"

namespace platform {

// --- Ports and memory ------------------------------------------------------------------------

std::uint8_t Machine::In(std::uint16_t port) {
  std::uint8_t value;
  if (port == 0x3DA) {
    value = PollRetrace();
  } else {
    NoteActivity();
    value = vga_.In(port);
  }
  if (io_log_enabled_) io_log_.push_back({IoRecord::Op::kIn, port, value, now_ns_});
  return value;
}

void Machine::Out(std::uint16_t port, std::uint8_t value) {
  NoteActivity();
  if (io_log_enabled_) io_log_.push_back({IoRecord::Op::kOut, port, value, now_ns_});
  vga_.Out(port, value);
}

// A 16-bit write: the low byte on `port`, then the high byte on the next.
void Machine::OutWord(std::uint16_t port, std::uint16_t value) {
  Out(port, static_cast<std::uint8_t>(value));
  Out(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

// Input status 1, bit 3. Before the first mode switch no display is running; the bit then
// reads clear and a spin on it would never end, so nothing in the program polls it then.
std::uint8_t Machine::PollRetrace() {
  std::uint8_t value = vga_.InputStatus1(now_ns_);
  if (vga_.mode() != 0 && polls_.Spinning(PollWatch::Source::kRetrace, value)) {
    AdvanceTo(vga_.NextRetraceEdge(now_ns_));
    value = vga_.InputStatus1(now_ns_);
  }
  polls_.Saw(PollWatch::Source::kRetrace, value);
  return value;
}

std::uint8_t* Machine::Address(std::uint16_t seg, std::uint16_t ofs) {
  return Segment(seg) + ofs;
}

std::uint8_t* Machine::Segment(std::uint16_t seg) {
  std::uint8_t* memory = vga_.Segment(seg);
  if (memory == nullptr) {
    char what[64];
    std::snprintf(what, sizeof what, "no emulated memory at segment %04X", seg);
    ProgramFault(what);
  }
  return memory;
}

// --- Interrupts ------------------------------------------------------------------------------

void Machine::Interrupt(std::uint8_t vector, Registers& regs) {
  switch (vector) {
    case 0x10:
      NoteActivity();
      BiosVideo(regs);
      break;
    case 0x1A:
      BiosTimeOfDay(regs);  // a poll: it keeps its own activity rule
      break;
    case 0x21:
      NoteActivity();
      Dos(regs);
      break;
    default:
      NoteActivity();
      break;  // an interrupt with no handler returns with the registers as they were
  }
}

void Machine::BiosVideo(Registers& regs) {
  switch (regs.ah()) {
    case 0x00:
      SetMode(regs.al() & 0x7F);
      break;
    case 0x02:
      if ((regs.bx >> 8) == 0) console_.SetCursor(regs.dh(), regs.dl(), now_ns_);  // page 0 only
      break;
    default:
      break;
  }
}

// A mode switch clears the mode's memory, loads its standard palette, homes the cursor and
// restarts the CRT's scan. From the first switch on the console writes to the emulated screen
// rather than to the terminal the program was started from.
void Machine::SetMode(int mode) {
  if (!vga_.SetMode(mode, now_ns_)) return;  // no other mode is emulated
  console_.BindToScreen();
  Trace(TraceEvent::Of(TraceKind::kMode).WithMode(mode));
  host_.OnModeSwitch(mode, now_ns_);
}

// A spinning poll of the tick count skips the clock to the next tick boundary.
void Machine::BiosTimeOfDay(Registers& regs) {
  if (regs.ah() != 0x00) {
    NoteActivity();
    return;
  }
  std::int64_t count = clock_.TickCount(now_ns_);
  if (polls_.Spinning(PollWatch::Source::kTicks, static_cast<std::uint32_t>(count))) {
    AdvanceTo(clock_.NextTickNs(now_ns_));
    count = clock_.TickCount(now_ns_);
  }
  polls_.Saw(PollWatch::Source::kTicks, static_cast<std::uint32_t>(count));
  clock_.ReadTicks(regs, now_ns_);
}

void Machine::Dos(Registers& regs) {
  switch (regs.ah()) {
    case 0x06:
      if (regs.dl() != 0xFF) host_.OnStandardOutput(static_cast<char>(regs.dl()));
      break;
    case 0x2C:
      clock_.ReadTime(regs, now_ns_);
      break;
    case 0x3D:
      files_.Open(regs, now_ns_);
      break;
    case 0x3E:
      files_.Close(regs, now_ns_);
      break;
    case 0x3F:
      if (!files_.Read(regs, now_ns_, &waker_, [this] { return StopWanted(); })) EndWaitingCall();
      break;
    case 0x4C:
      Exit(regs.al(), {});
    default:
      regs.ax = 1;  // invalid function number
      regs.flags |= Registers::kCarryFlag;
      break;
  }
}

}  // namespace platform
