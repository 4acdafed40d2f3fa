// The speaker as a live audio stream: the machine's speaker changes, fed as they happen on the
// machine's thread, turned into the samples an audio device pulls on its own thread, each tone
// starting and stopping at its emulated time plus one fixed latency.
//
// The two clocks. The machine runs on the wall clock through a real-time pacer; the device
// pulls samples at its own rate. PublishingPacer tells any thread where emulated time stands on
// the steady clock. The stream plays the speaker as it was kStreamDelayNs ago: each block it
// hands out ends at (emulated now - kStreamDelayNs), so every change up to there has been fed
// and a band-limited edge (SpeakerSynth::kEdgeHalfWidth samples either side) is whole. The
// device's own buffer comes on top: with kAudioBlockSamples per block the speaker is heard
// about 12 + 2 x 10.7 = 33 ms after the machine sounded it.
//
// Keeping in step. The device's clock drifts against the steady clock, callbacks come with
// jitter, and the pacer may move its origin after a stall. The stream measures how far each
// block's end lies from where it should (smoothed over a few blocks) and, past a few
// milliseconds, adds or drops samples, and only where the speaker is silent, so that no tone
// is cut and none changes its length; a large jump (a stall) is mended at once, and one of
// seconds (the process was stopped) starts the stream afresh.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "host/common/pacer.h"
#include "host/common/speaker_synth.h"
#include "platform/host.h"

namespace host {

inline constexpr std::int64_t kStreamDelayNs = 12'000'000;
inline constexpr int kAudioBlockSamples = 512;  // 10.7 ms at 48 kHz

// The steady clock a PublishingPacer reads and sleeps on; tests give it one of their own.
class PacerClock {
 public:
  virtual ~PacerClock() = default;
  // ns since the clock's epoch.
  virtual std::int64_t NowNs() const;
  // Sleeps on `wake` (`lock` held, as condition_variable::wait_until does) until NowNs() reaches
  // `until_ns` or `wake` is notified; it may return sooner, and the caller looks again.
  virtual void SleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                          std::int64_t until_ns);

  static PacerClock& Steady();  // the steady clock
};

// The real-time pacer (the rule of pacer.h), publishing where emulated time 0 lies on the
// steady clock.
//
// Running ahead. With a lead, the machine's waits sleep only once it is more than `lead_ns`
// ahead of the wall clock (and then until it is on time), so it runs through the moments that
// bring nothing new without a wake-up each; what a host shows or plays is held until its time by
// HoldUntil instead: a new picture, the end. The speaker's changes need no hold: the stream
// plays each at its time. Without a lead (0) every wait sleeps as RealTimePacer's does.
//
// Pausing. Between Pause and Resume emulated time stands still: EmulatedAt gives the moment of
// the pause, and the machine's next wait (or the one it is in) holds it until Resume. Time then
// runs on from where it stood, so the pause is no part of the run's emulated length; the machine
// runs past the moment of the pause only through what it would not yet show.
class PublishingPacer final : public platform::Pacer {
 public:
  explicit PublishingPacer(std::int64_t lead_ns = 0, PacerClock& clock = PacerClock::Steady())
      : lead_ns_(lead_ns), clock_(clock) {}

  // The machine's thread.
  void WaitUntil(std::int64_t emulated_ns) override;
  // Before something that shows at `emulated_ns` is handed on: sleeps until it is due (within
  // kPaceSlackNs). False when Interrupt cut it short (a seek: what was held is never shown).
  // Returns at once in a fresh run before its first wait (a seek's first picture shows at
  // once, paused or not). The machine's thread.
  bool HoldUntil(std::int64_t emulated_ns);

  // The emulated time at steady-clock time `steady_ns` (ns since the steady clock's epoch), or
  // empty before the machine first waited. Any thread.
  std::optional<std::int64_t> EmulatedAt(std::int64_t steady_ns) const;
  std::optional<std::int64_t> EmulatedNow() const;

  // Any thread. Pause while paused and Resume while running do nothing.
  void Pause();
  void Resume();
  bool paused() const;
  // A wait of the machine is held by the pause now. Any thread.
  bool holding() const;

  // Input came for the machine (a key, a quit): the wait it sleeps in, or its next one, ends
  // at once, so that it acts now rather than when the wait would end; `ending` input (a break
  // request: the run ends at once) ends every wait and hold after it too, so that the end shows
  // as soon as the machine has it. Any thread.
  void Nudge(bool ending = false);

  // A fresh run starts (a seek replays the run on a new machine): nothing is known of where its
  // emulated time lies until its first WaitUntil, which starts the clock again. A pause stays
  // on. The machine's thread, between two runs.
  void Restart();
  // Lets the wait or hold the machine is in (or its next one) return, once, with a pause still
  // on: for a seek, whose own pacer then stops the machine. Any thread.
  void Interrupt();

  std::int64_t SteadyNowNs() const { return clock_.NowNs(); }

 private:
  static constexpr std::int64_t kUnset = INT64_MIN;
  // A wait left out when at most `slack_ns` ahead; false when Interrupt let it go.
  bool Wait(std::int64_t emulated_ns, std::int64_t slack_ns);

  const std::int64_t lead_ns_;
  PacerClock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::int64_t> pace_origin_ns_;  // the rule's origin: the machine is paced by it
  std::int64_t origin_ns_ = kUnset;             // steady time of emulated time 0, as published
  std::int64_t paused_at_ns_ = kUnset;          // steady time of the pause, while paused
  bool interrupted_ = false;                    // Interrupt came, not yet taken by a wait
  bool nudged_ = false;                         // Nudge came, not yet taken by a wait
  bool ending_ = false;                         // ending input came: no more waiting
  bool holding_ = false;                        // a wait is held by the pause
};

// A gentle small-speaker colour: a one-pole low-pass at about 6 kHz and a DC blocker (a
// one-pole high-pass at about 20 Hz). State carries from block to block.
class SpeakerFilter {
 public:
  void Apply(std::span<std::int16_t> samples);

 private:
  double low_ = 0.0;
  double high_in_ = 0.0, high_out_ = 0.0;
};

class SpeakerStream {
 public:
  explicit SpeakerStream(bool filtered) : filtered_(filtered) {}

  // A speaker change, on the machine's thread. Thread-safe.
  void Feed(const platform::SpeakerEvent& event);
  // A fresh run starts: what was fed is dropped, and the next Fill starts the stream afresh at
  // its place, with what is fed from now on. Thread-safe.
  void Restart();

  // The next out.size() samples (at kAudioRateHz) for the device, called on its thread when it
  // needs them; `emulated_now_ns` is the emulated time at this call (empty before the machine
  // has started: silence). Thread-safe.
  void Fill(std::span<std::int16_t> out, std::optional<std::int64_t> emulated_now_ns);

  // Corrections so far, in samples (for tests and the curious).
  std::int64_t samples_added() const { return added_; }
  std::int64_t samples_dropped() const { return dropped_; }

  // How far (in samples) a block's end may run ahead of or behind its place, smoothed, before
  // silence is added or dropped; beyond kHardLimitSamples it is mended at once.
  static constexpr double kAheadLimitSamples = 192;   // 4 ms
  static constexpr double kBehindLimitSamples = 384;  // 8 ms
  static constexpr double kHardLimitSamples = 2880;   // 60 ms
  static constexpr double kRestartSamples = 96'000;   // 2 s: the stream starts afresh

 private:
  void Start(std::int64_t emulated_now_ns, std::size_t block);
  void EnsurePending(std::size_t count);
  // Adds (samples > 0) or drops (< 0) silence among the next `block` samples; returns how
  // many it could. With `forced`, takes the samples from the block's start if there is no
  // silence.
  std::int64_t Correct(std::int64_t samples, std::size_t block, bool forced);
  bool SilentAt(std::size_t i) const;  // pending_[i] and the sample before it are silence

  const bool filtered_;
  std::mutex mutex_;                            // guards events_ and restart_
  std::vector<platform::SpeakerEvent> events_;  // fed, not yet in the synth
  bool restart_ = false;

  // The device's thread only.
  std::optional<SpeakerSynth> synth_;
  std::int64_t origin_ns_ = 0;
  std::deque<std::int16_t> pending_;    // rendered, not yet handed out
  std::vector<std::int16_t> rendered_;  // the synth's latest block, on its way into pending_
  bool last_silent_ = true;             // the last sample handed out was silence
  double drift_ = 0.0;                  // smoothed lead of a block's end, in samples
  std::int64_t added_ = 0, dropped_ = 0;
  SpeakerFilter filter_;
};

}  // namespace host
