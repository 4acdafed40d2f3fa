// INT 10h, the video BIOS: set mode (AH=00h) and set cursor position (AH=02h).
#include <algorithm>

#include "platform/machine.h"

namespace platform {

void Machine::BiosVideo(Registers& regs) {
  switch (regs.ah()) {
    case 0x00:
      SetMode(regs.al() & 0x7F);
      break;
    case 0x02:
      if ((regs.bx >> 8) == 0) SetCursor(regs.dh(), regs.dl());  // page 0 is the only page
      break;
    default:
      break;
  }
}

// A mode switch clears the mode's memory, loads its standard palette, homes the cursor and
// restarts the CRT's scan. From the first switch on the console writes to the emulated screen
// rather than to the terminal the program was started from.
void Machine::SetMode(int mode) {
  if (mode != kModeText && mode != kModeGraphics) return;  // no other mode is emulated
  mode_ = mode;
  if (mode == kModeText) {
    for (std::size_t i = 0; i < seg_b800_.size(); i += 2) {
      seg_b800_[i] = ' ';
      seg_b800_[i + 1] = 0x07;
    }
    dac_.Load(TextModePalette());
    cursor_start_line_ = 13;
    cursor_end_line_ = 14;
  } else {
    std::fill(seg_a000_.begin(), seg_a000_.end(), 0);
    dac_.Load(GraphicsModePalette());
  }
  cursor_row_ = cursor_column_ = 0;
  console_on_terminal_ = false;
  crt_ = CrtTimingForMode(mode);
  mode_epoch_ns_ = now_ns_;
  frames_in_mode_ = 0;
  next_retrace_ns_ = mode_epoch_ns_ + RetraceStartNs(crt_, 0);
  Trace(TraceEvent::Of(TraceKind::kMode).WithMode(mode));
  host_.OnModeSwitch(mode, now_ns_);
}

// Row and column from 0. A row past the last (25 and up) takes the cursor off the screen.
void Machine::SetCursor(int row, int column) {
  cursor_row_ = row;
  cursor_column_ = column;
  Trace(TraceEvent::Of(TraceKind::kCursor).WithX(column).WithY(row));
}

}  // namespace platform
