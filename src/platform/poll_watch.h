// The poll fast-forward's rule. A program that waits spins on a port or the BIOS clock; the
// machine may then skip its clock to that source's next edge instead of emulating every read.
// A poll counts as a spin only on a second repeat of the same value with nothing between: the
// first read of a wait may repeat the last read of the wait before it (two WaitTicks(1) in a
// row), and must still see that value rather than the next.
#pragma once

#include <cstdint>

namespace platform {

class PollWatch {
 public:
  enum class Source { kNone, kRetrace, kTicks };

  // Whether a poll of `source` that sees `value` is part of a spin (call before Saw).
  bool Spinning(Source source, std::uint32_t value) const {
    return last_ == source && value == last_value_ && repeats_ >= 1;
  }
  // Notes the value a poll of `source` finally returned.
  void Saw(Source source, std::uint32_t value);
  // Anything else the program did: the next poll starts a new count.
  void OtherActivity() { last_ = Source::kNone; }

 private:
  Source last_ = Source::kNone;
  std::uint32_t last_value_ = 0;
  int repeats_ = 0;  // polls in a row of last_ that saw last_value_ again
};

}  // namespace platform
