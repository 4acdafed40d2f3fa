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

// The real-time pacer, publishing where emulated time 0 lies on the steady clock.
//
// Pausing. Between Pause and Resume emulated time stands still: EmulatedAt gives the moment of
// the pause, and the machine's next WaitUntil holds it until Resume. Time then runs on from
// where it stood, so the pause is no part of the run's emulated length; the machine runs at
// most one wait (a few milliseconds) past the moment of the pause.
class PublishingPacer final : public platform::Pacer {
 public:
  void WaitUntil(std::int64_t emulated_ns) override;
  // The emulated time at steady-clock time `steady_ns` (ns since the steady clock's epoch), or
  // empty before the machine first waited. Any thread.
  std::optional<std::int64_t> EmulatedAt(std::int64_t steady_ns) const;
  std::optional<std::int64_t> EmulatedNow() const;

  // Any thread. Pause while paused and Resume while running do nothing.
  void Pause();
  void Resume();
  bool paused() const;

  // A fresh run starts (a seek replays the run on a new machine): nothing is known of where its
  // emulated time lies until its first WaitUntil, which starts the clock again. A pause stays
  // on. The machine's thread, between two runs.
  void Restart();
  // Lets a WaitUntil that a pause holds return, once, with the pause still on: for a seek,
  // whose own pacer then stops the machine. Does nothing while not paused. Any thread.
  void Interrupt();

  static std::int64_t SteadyNowNs();

 private:
  static constexpr std::int64_t kUnset = INT64_MIN;
  // Blocks while paused; returns the pause time the real-time pacer has not been told of yet,
  // or empty when Interrupt let it go.
  std::optional<std::int64_t> WaitWhilePaused();

  RealTimePacer pacer_;  // the machine's thread only
  mutable std::mutex mutex_;
  std::condition_variable resumed_;
  std::int64_t origin_ns_ = kUnset;     // steady time of emulated time 0
  std::int64_t paused_at_ns_ = kUnset;  // steady time of the pause, while paused
  std::int64_t owed_ns_ = 0;            // pause time not yet passed to pacer_
  bool interrupted_ = false;            // Interrupt came during this pause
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
  std::deque<std::int16_t> pending_;  // rendered, not yet handed out
  bool last_silent_ = true;           // the last sample handed out was silence
  double drift_ = 0.0;                // smoothed lead of a block's end, in samples
  std::int64_t added_ = 0, dropped_ = 0;
  SpeakerFilter filter_;
};

}  // namespace host
