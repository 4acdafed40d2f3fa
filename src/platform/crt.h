// CRT timing of the VGA: where the beam is at an emulated time, and so the vertical retrace bit
// of input status register 1 (port 3DAh, bit 3). Both BIOS modes scan 449 lines a frame; mode 13h
// at 25.175 MHz with 800 dots a line, mode 03h at 28.322 MHz with 900 (9-dot characters), each
// about 70.09 frames a second. Vertical sync, which the retrace bit shows, runs from line 412 for
// two lines, as the BIOS programs both modes. Times are measured from the mode switch, which
// restarts the scan at line 0.
#pragma once

#include <cstdint>

namespace platform {

struct CrtTiming {
  std::int64_t dot_clock_hz = 25'175'000;
  std::int64_t dots_per_line = 800;
  std::int64_t lines_per_frame = 449;
  std::int64_t retrace_first_line = 412;
  std::int64_t retrace_lines = 2;
};

CrtTiming CrtTimingForMode(int mode);

// Whether the vertical retrace is in progress `elapsed_ns` after the mode switch.
bool InRetrace(const CrtTiming& crt, std::int64_t elapsed_ns);
// The first time after `elapsed_ns` at which InRetrace changes.
std::int64_t NextRetraceEdge(const CrtTiming& crt, std::int64_t elapsed_ns);
// Start of the retrace of frame k (from 0) after the mode switch.
std::int64_t RetraceStartNs(const CrtTiming& crt, std::int64_t k);
// Frame period in nanoseconds, as a real (for rates shown to people; edges never use it).
double FramePeriodNs(const CrtTiming& crt);

}  // namespace platform
