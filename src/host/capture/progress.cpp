#include "host/capture/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace host {

std::string ProgressLine(std::int64_t done_ns, std::int64_t total_ns, int width) {
  total_ns = std::max<std::int64_t>(total_ns, 1);
  done_ns = std::clamp<std::int64_t>(done_ns, 0, total_ns);
  int filled = static_cast<int>(done_ns * width / total_ns);
  std::string line(static_cast<std::size_t>(width) + 2, '.');
  line.front() = '[';
  line.back() = ']';
  std::fill_n(line.begin() + 1, filled, '#');
  char figures[64];
  std::snprintf(figures, sizeof figures, " %5.1f s of %.1f s", static_cast<double>(done_ns) / 1e9,
                static_cast<double>(total_ns) / 1e9);
  return line.append(figures);
}

ProgressPacer::ProgressPacer(platform::Pacer& inner, std::int64_t total_ns, bool show)
    : inner_(inner), total_ns_(total_ns), show_(show) {}

void ProgressPacer::WaitUntil(std::int64_t emulated_ns) {
  inner_.WaitUntil(emulated_ns);
  if (!show_ || emulated_ns < next_draw_ns_) return;
  next_draw_ns_ = (emulated_ns / kStepNs + 1) * kStepNs;
  std::string line = ProgressLine(emulated_ns, total_ns_, 40);
  line.insert(line.begin(), '\r');
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) show_ = false;
  drawn_ = true;
}

void ProgressPacer::Clear() {
  if (!drawn_) return;
  drawn_ = false;
  const char kErase[] = "\r\033[K";
  if (::write(STDERR_FILENO, kErase, sizeof kErase - 1) < 0) show_ = false;
}

}  // namespace host
