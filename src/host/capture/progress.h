// A progress bar on standard error: emulated seconds done of the run's expected length.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host.h"

namespace host {

// The bar itself, for `done_ns` of `total_ns`, `width` characters between the brackets:
// "[#####.....]  12.3 s of 20.1 s".
std::string ProgressLine(std::int64_t done_ns, std::int64_t total_ns, int width);

// A pacer that reports progress and passes the wait on to another pacer. The bar is redrawn
// each time emulated time passes another tenth of a second; Clear removes it.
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
