// The recorder's terminal output on standard error: a progress bar (emulated seconds done of
// the run's expected length) while it runs, and one line at the end naming what was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

namespace host {

// The bar for `done_ns` of `total_ns` in a terminal `columns` wide, one column short of its
// width (a line that fills the last column wraps in some terminals):
// "[#####.....]  12.3 s of 20.1 s"; the bar narrows with the terminal, and below 30 columns
// only the figures are left, cut to fit.
std::string ProgressLine(std::int64_t done_ns, std::int64_t total_ns, int columns);

// `n` with its thousands grouped: 1404 as "1,404".
std::string GroupThousands(std::int64_t n);

// The line that ends a run: "wrote intro.mp4 and intro.wav (20.03 s, 1,404 frames)", naming
// `written` in order; when it is empty, "wrote nothing (...)" and the options that write
// something. A `first_run_folder` (not empty: the run took the folder of the data file the
// recorder came with, for want of one in the current directory) is named in the parentheses.
std::string WroteLine(const std::vector<std::string>& written, std::int64_t length_ns,
                      std::int64_t frames, const std::string& first_run_folder = {});

// A pacer that reports progress and passes the wait on to another pacer. The bar is redrawn in
// place each time emulated time passes another tenth of a second, as wide as standard error's
// terminal is at that moment; Clear removes it and leaves the cursor where the bar began.
class ProgressPacer final : public platform::Pacer {
 public:
  // `show` false makes it a plain pass-through.
  ProgressPacer(platform::Pacer& inner, std::int64_t total_ns, bool show);
  ~ProgressPacer() override { Clear(); }
  void WaitUntil(std::int64_t emulated_ns) override;
  void Clear();

 private:
  static constexpr std::int64_t kStepNs = 100'000'000;
  platform::Pacer& inner_;
  std::int64_t total_ns_;
  bool show_;
  bool drawn_ = false;
  std::int64_t next_draw_ns_ = 0;
};

}  // namespace host
