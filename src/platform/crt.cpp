/*
 * Locates the beam by turning elapsed time into a dot count, then into lines and frames, and turns
 * line edges back into times. Dots round down and their start times round up, so a computed edge
 * already lies in its new line.
 */
#include "platform/crt.h"

#include "platform/host.h"

namespace platform {

namespace {
// In 64 bits, ns * 25,175,000 would overflow after about six minutes.
__extension__ typedef __int128 Wide;

std::int64_t DotAt(const CrtTiming& crt, std::int64_t ns) {
  return static_cast<std::int64_t>(static_cast<Wide>(ns) * crt.dot_clock_hz / 1'000'000'000);
}

// The first nanosecond at which dot `dot` has begun; DotAt of it is `dot` exactly.
std::int64_t DotStartNs(const CrtTiming& crt, std::int64_t dot) {
  Wide num = static_cast<Wide>(dot) * 1'000'000'000;
  return static_cast<std::int64_t>((num + crt.dot_clock_hz - 1) / crt.dot_clock_hz);
}
}  // namespace

CrtTiming CrtTimingForMode(int mode) {
  CrtTiming crt;
  // The defaults are mode 13h's timing, which any other mode value gets too.
  if (mode == kModeText) {
    crt.dot_clock_hz = 28'322'000;
    crt.dots_per_line = 900;
  }
  return crt;
}

bool InRetrace(const CrtTiming& crt, std::int64_t elapsed_ns) {
  std::int64_t line = DotAt(crt, elapsed_ns) / crt.dots_per_line % crt.lines_per_frame;
  return line >= crt.retrace_first_line && line < crt.retrace_first_line + crt.retrace_lines;
}

std::int64_t NextRetraceEdge(const CrtTiming& crt, std::int64_t elapsed_ns) {
  std::int64_t line_abs = DotAt(crt, elapsed_ns) / crt.dots_per_line;
  std::int64_t frame = line_abs / crt.lines_per_frame;
  std::int64_t line = line_abs % crt.lines_per_frame;
  std::int64_t start = crt.retrace_first_line, end = start + crt.retrace_lines;
  std::int64_t edge_line;
  if (line < start) {
    edge_line = frame * crt.lines_per_frame + start;
  } else if (line < end) {
    edge_line = frame * crt.lines_per_frame + end;
  } else {
    edge_line = (frame + 1) * crt.lines_per_frame + start;
  }
  return DotStartNs(crt, edge_line * crt.dots_per_line);
}

std::int64_t RetraceStartNs(const CrtTiming& crt, std::int64_t k) {
  // Frame 0 in mode 13h: 412 * 800 = 329,600 dots, or 13,092,354 ns.
  return DotStartNs(crt, (k * crt.lines_per_frame + crt.retrace_first_line) * crt.dots_per_line);
}

double FramePeriodNs(const CrtTiming& crt) {
  return static_cast<double>(crt.lines_per_frame * crt.dots_per_line) * 1e9 /
         static_cast<double>(crt.dot_clock_hz);
}

}  // namespace platform
