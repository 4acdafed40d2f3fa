/*
 * Formats the recorder's progress bar and closing line, and draws the bar from inside a pacer.
 * Each wait goes to the inner pacer first; then, if the emulated time has reached the next tenth
 * of a second, the line is rebuilt for the terminal's present width and written over the old one.
 * Clear erases it, so it has to run before other text goes to the same terminal line.
 */
#include "host/capture/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace host {

namespace {

constexpr int kAssumedColumns = 80;  // when standard error's terminal does not say
constexpr int kNarrowestBar = 9;     // so that from 30 columns on there is a bar

int TerminalColumns() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kAssumedColumns;
}

}  // namespace

std::string GroupThousands(std::int64_t n) {
  std::string plain = std::to_string(n);
  std::size_t first_digit = n < 0 ? 1 : 0;
  std::string grouped = plain.substr(0, first_digit);
  for (std::size_t i = first_digit; i < plain.size(); ++i) {
    // A comma goes in wherever the digits left are a multiple of three, but not before the first
    // digit: for 1404 it falls at index 1, with three left. A minus sign is stepped over, giving
    // "-1,404".
    if (i > first_digit && (plain.size() - i) % 3 == 0) grouped += ',';
    grouped += plain[i];
  }
  return grouped;
}

std::string ProgressLine(std::int64_t done_ns, std::int64_t total_ns, int columns) {
  // A total of at least 1 avoids dividing by zero, and the clamp keeps the filled part within the
  // bar.
  total_ns = std::max<std::int64_t>(total_ns, 1);
  done_ns = std::clamp<std::int64_t>(done_ns, 0, total_ns);
  char figures[64];
  std::snprintf(figures, sizeof figures, " %5.1f s of %.1f s", static_cast<double>(done_ns) / 1e9,
                static_cast<double>(total_ns) / 1e9);
  int room = std::max(0, columns - 1);
  int width = room - 2 - static_cast<int>(std::string_view(figures).size());
  if (width < kNarrowestBar) {
    std::string_view shown(figures);
    shown.remove_prefix(std::min(shown.find_first_not_of(' '), shown.size()));
    return std::string(shown.substr(0, static_cast<std::size_t>(room)));
  }
  // With 5 s of 20 s in 41 columns, the room is 40, the figures take 18 and the brackets 2, so the
  // width is 20 and 5 cells are filled.
  int filled = static_cast<int>(done_ns * width / total_ns);
  std::string line(static_cast<std::size_t>(width) + 2, '.');
  line.front() = '[';
  line.back() = ']';
  std::fill_n(line.begin() + 1, filled, '#');
  return line.append(figures);
}

std::string WroteLine(const std::vector<std::string>& written, std::int64_t length_ns,
                      std::int64_t frames, const std::string& first_run_folder) {
  std::string line = "wrote ";
  if (written.empty()) line += "nothing";
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (i > 0) line += i + 1 == written.size() ? " and " : ", ";
    line += written[i];
  }
  char length[32];
  std::snprintf(length, sizeof length, "%.2f", static_cast<double>(length_ns) / 1e9);
  line += std::string(" (") + length + " s, " + GroupThousands(frames) +
          (frames == 1 ? " frame" : " frames");
  if (!first_run_folder.empty()) {
    line += "; DOS's current folder " + first_run_folder + ", with the data file it came with";
  }
  line += ')';
  if (written.empty()) line += "; --frames, --wav, --video or --trace write what it showed";
  return line;
}

ProgressPacer::ProgressPacer(platform::Pacer& inner, std::int64_t total_ns, bool show)
    : inner_(inner), total_ns_(total_ns), show_(show) {}

void ProgressPacer::WaitUntil(std::int64_t emulated_ns) {
  inner_.WaitUntil(emulated_ns);
  if (!show_ || emulated_ns < next_draw_ns_) return;
  // Rounds up to the next multiple of the step: a draw at 250 ms sets 300 ms. Steps jumped over by
  // one long wait are not drawn afterwards.
  next_draw_ns_ = (emulated_ns / kStepNs + 1) * kStepNs;
  // Back to the line's start, the bar, and the rest of the line erased (so a shorter bar
  // leaves nothing of a longer one behind).
  std::string line = '\r' + ProgressLine(emulated_ns, total_ns_, TerminalColumns()) + "\033[K";
  // A failed write turns the bar off for good, while the pacing goes on.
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
