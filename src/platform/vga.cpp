/*
 * Keeps the video state behind port accesses, memory segments and frames. SetMode restarts the
 * scan at an epoch, and the retrace queries measure time from that epoch. ShowFrame takes its
 * snapshot through StandingFrame and then moves the counters that date the next retrace, so the
 * caller shows one frame for each scheduled retrace.
 */
#include "platform/vga.h"

#include <algorithm>

#include "platform/pc.h"

namespace platform {

bool Vga::SetMode(int mode, std::int64_t now_ns) {
  if (mode != kModeText && mode != kModeGraphics) return false;
  mode_ = mode;
  if (mode == kModeText) {
    // A cell is a character byte followed by its attribute byte; 07h is light grey on black.
    for (std::size_t i = 0; i < text_.size(); i += 2) {
      text_[i] = ' ';
      text_[i + 1] = 0x07;
    }
    dac_.Load(TextModePalette());
    cursor_start_line_ = 13;
    cursor_end_line_ = 14;
  } else {
    std::fill(graphics_.begin(), graphics_.end(), 0);
    dac_.Load(GraphicsModePalette());
  }
  // The timing comes first because RetraceStartNs below reads it.
  crt_ = CrtTimingForMode(mode);
  mode_epoch_ns_ = now_ns;
  frames_in_mode_ = 0;
  next_retrace_ns_ = mode_epoch_ns_ + RetraceStartNs(crt_, 0);
  return true;
}

std::uint8_t Vga::In(std::uint16_t port) {
  if (port == 0x3C9) return dac_.ReadData();
  if (port == 0x3C7) return dac_.State();
  return 0xFF;  // an unconnected port reads as all ones
}

void Vga::Out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x3C7:
      dac_.SetReadIndex(value);
      break;
    case 0x3C8:
      dac_.SetWriteIndex(value);
      break;
    case 0x3C9:
      dac_.WriteData(value);
      break;
    default:
      break;  // no other register is emulated
  }
}

std::uint8_t Vga::InputStatus1(std::int64_t now_ns) const {
  if (mode_ == 0) return 0;
  return InRetrace(crt_, now_ns - mode_epoch_ns_) ? std::uint8_t{0x08} : std::uint8_t{0};
}

std::int64_t Vga::NextRetraceEdge(std::int64_t now_ns) const {
  // The qualifier is needed: unqualified, the name would find this member, not the free function.
  return mode_epoch_ns_ + platform::NextRetraceEdge(crt_, now_ns - mode_epoch_ns_);
}

Frame Vga::ShowFrame(std::int64_t now_ns, int cursor_row, int cursor_column) {
  // Taken before the counters move: with 4 frames shown this one is numbered 5.
  Frame frame = StandingFrame(now_ns, cursor_row, cursor_column);
  ++frames_shown_;
  ++frames_in_mode_;
  // Dated from the epoch and the count, not from now_ns, so a late call does not shift later
  // retraces.
  next_retrace_ns_ = mode_epoch_ns_ + RetraceStartNs(crt_, frames_in_mode_);
  return frame;
}

Frame Vga::StandingFrame(std::int64_t now_ns, int cursor_row, int cursor_column) const {
  Frame frame;
  frame.n = frames_shown_ + 1;
  frame.time_ns = now_ns;
  frame.mode = mode_;
  frame.dac = dac_.data();
  frame.frames_in_mode = frames_in_mode_;
  if (mode_ == kModeGraphics) {
    frame.pixels = graphics_.data();
  } else {
    frame.cells = text_.data();
    frame.attribute_palette = kTextAttributePalette.data();
    frame.cursor_row = cursor_row;
    frame.cursor_column = cursor_column;
    frame.cursor_start_line = cursor_start_line_;
    frame.cursor_end_line = cursor_end_line_;
  }
  return frame;
}

std::uint8_t* Vga::Segment(std::uint16_t seg) {
  if (seg == kSegGraphics) return graphics_.data();
  if (seg == kSegText) return text_.data();
  return nullptr;
}

}  // namespace platform
