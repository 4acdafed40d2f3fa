// The VGA: the video mode, the CRT's scan (its timing and the epoch it restarts from at each mode
// switch), the A000h graphics and B800h text memory, the DAC and the cursor shape; and the
// displayed frame built from them at each retrace start. Before the first mode switch no display
// runs: no retrace is scheduled and the retrace bit reads clear.
#pragma once

#include <array>
#include <cstdint>

#include "platform/crt.h"
#include "platform/dac.h"
#include "platform/host.h"

namespace platform {

class Vga {
 public:
  Vga() { dac_.Load(TextModePalette()); }

  // A mode switch at `now_ns`: clears the mode's memory, loads its standard palette (and in text
  // mode the cursor shape) and restarts the CRT's scan. False, with nothing changed, for a mode
  // that is not emulated (only kModeText and kModeGraphics are).
  bool SetMode(int mode, std::int64_t now_ns);
  int mode() const { return mode_; }  // 0 until the first mode switch

  // The DAC's ports: 3C7h (read index; reads the DAC state), 3C8h (write index), 3C9h (data).
  // Other ports read as all ones and ignore writes.
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);
  // Input status 1 (port 3DAh) at `now_ns`: bit 3 is the vertical retrace.
  std::uint8_t InputStatus1(std::int64_t now_ns) const;
  // The first time after `now_ns` at which the retrace bit changes. Needs a display.
  std::int64_t NextRetraceEdge(std::int64_t now_ns) const;

  // The start of the next retrace not yet shown; -1 while no display runs.
  std::int64_t next_retrace_ns() const { return next_retrace_ns_; }
  // Shows the retrace that starts at next_retrace_ns(), the machine's time `now_ns`: counts it,
  // schedules the next, and returns the frame as the screen stands, with the BIOS cursor at
  // (`cursor_row`, `cursor_column`). The frame's pointers stay valid while this Vga lives.
  Frame ShowFrame(std::int64_t now_ns, int cursor_row, int cursor_column);
  // The screen as it stands at `now_ns`, without a retrace shown: what the monitor keeps after
  // the program ended. Numbered one past the last frame shown; pointers as for ShowFrame.
  Frame StandingFrame(std::int64_t now_ns, int cursor_row, int cursor_column) const;
  std::int64_t frames_shown() const { return frames_shown_; }

  // Bytes of memory behind each video segment.
  static constexpr std::size_t kGraphicsSegmentBytes = 65536;
  static constexpr std::size_t kTextSegmentBytes = 32768;

  // The video segment `seg` (kSegGraphics or kSegText), or null for any other segment. Writable
  // as the program writes it; valid while this Vga lives.
  std::uint8_t* Segment(std::uint16_t seg);
  const std::uint8_t* text_memory() const { return text_.data(); }
  const std::uint8_t* graphics_memory() const { return graphics_.data(); }
  const Dac& dac() const { return dac_; }

 private:
  int mode_ = 0;
  CrtTiming crt_;
  std::int64_t mode_epoch_ns_ = 0;
  std::int64_t frames_in_mode_ = 0;    // retraces shown since the mode switch
  std::int64_t next_retrace_ns_ = -1;  // -1: no display yet
  std::int64_t frames_shown_ = 0;
  Dac dac_;
  std::array<std::uint8_t, kGraphicsSegmentBytes> graphics_{};
  std::array<std::uint8_t, kTextSegmentBytes> text_{};
  int cursor_start_line_ = 13, cursor_end_line_ = 14;
};

}  // namespace platform
