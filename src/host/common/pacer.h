// Pacing the machine against the wall clock: one rule, and the native hosts' pacer on the
// steady clock. Each pacer supplies only its clock and its sleep (the web player's is its own,
// on the page's clock).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/host.h"

namespace host {

// The machine may run this far behind the wall clock (it was stopped, or the host stalled)
// before the origin moves instead of letting the machine race to catch up.
inline constexpr std::int64_t kMaxLagNs = 250'000'000;
// A wait of no more than this is left out: the machine may run up to that much ahead of the
// wall clock (no one sees a frame or hears a tone a few milliseconds early: it is less than a
// third of a frame, and a third of the live speaker's delay), which spares the thread a sleep
// and a wake-up for each few of the credits' console writes (0.3 ms apart), and a browser's
// timer does not wake sooner anyway (4 ms, once its timeouts nest). A host that holds back what
// it shows until its time (PublishingPacer::HoldUntil) may let the machine run further ahead.
inline constexpr std::int64_t kPaceSlackNs = 4'000'000;

// What one wait of the machine comes to.
struct PaceStep {
  std::int64_t origin_ns = 0;  // the wall time of emulated time 0 from now on
  std::int64_t wait_ns = 0;    // how long to sleep now (0: not at all)
  bool origin_moved = false;   // the origin was set (the first wait) or moved (after a stall)
};

// The rule. Emulated time 0 is the wall time of the first wait (`origin_ns` empty); a wait
// for `emulated_ns` at wall time `wall_ns` lasts until emulated_ns has passed since the origin,
// and is left out when that lies at most `slack_ns` ahead; more than kMaxLagNs behind, the
// origin moves to now instead.
PaceStep Pace(std::optional<std::int64_t> origin_ns, std::int64_t emulated_ns, std::int64_t wall_ns,
              std::int64_t slack_ns = kPaceSlackNs);

// Holds the machine back so that emulated time runs with the steady clock, by Pace.
class RealTimePacer final : public platform::Pacer {
 public:
  void WaitUntil(std::int64_t emulated_ns) override { Wait(emulated_ns); }
  // WaitUntil, saying what the wait came to.
  PaceStep Wait(std::int64_t emulated_ns);
  // Moves every later due moment `ns` later, for a pause the caller kept the machine in. Before
  // the first WaitUntil there is nothing to move.
  void Postpone(std::int64_t ns);

  // The steady clock, in ns since its epoch.
  static std::int64_t SteadyNowNs();

 private:
  std::optional<std::int64_t> origin_ns_;
};

}  // namespace host
