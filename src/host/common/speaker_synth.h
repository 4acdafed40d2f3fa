// The PC speaker as audio: from the machine's timestamped speaker changes to 16-bit mono
// samples at 48 kHz, a square wave of the tone's frequency while a tone sounds and silence
// otherwise. Shared by the recorder (a WAV file) and the window (its audio callback).
//
// Every edge of the square wave (a tone's start, each half period, its stop) is placed at its
// exact emulated time, computed from its index (edge k of a tone starting at s lies at
// s + k / (2 f)), never by adding rounded periods, so nothing drifts. Each edge is drawn as a
// band-limited step (a Kaiser-windowed sinc integral, cut off below the Nyquist frequency), so
// the wave carries no energy that would fold back below 24 kHz as aliasing.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "platform/host.h"

namespace host {

inline constexpr int kAudioRateHz = 48'000;
// Peak level of the square wave; the band-limited edges overshoot it by about 9 %.
inline constexpr double kSpeakerAmplitude = 8192.0;

// A stream of samples. Sample i is the sound at emulated time origin_ns + i / 48000 s. Not
// thread-safe: a host that feeds on one thread and renders on another guards it with a lock.
class SpeakerSynth {
 public:
  explicit SpeakerSynth(std::int64_t origin_ns = 0) : origin_ns_(origin_ns) {}

  // A change of the speaker: a tone of event.hz starts (replacing one that sounds), or with
  // hz == 0 the tone stops. Events come in non-decreasing time order. A band-limited edge
  // reaches kEdgeHalfWidth samples before its time, so the samples up to an event's time
  // plus that much should not have been rendered yet; an edge that comes too late for them
  // still sets every sample rendered after it.
  void Feed(const platform::SpeakerEvent& event);

  // Renders the next out.size() samples. The result does not depend on how the stream is cut
  // into blocks.
  void Render(std::span<std::int16_t> out);

  std::int64_t samples_rendered() const { return next_sample_; }

  // Half the width of a band-limited edge, in samples.
  static constexpr int kEdgeHalfWidth = 24;

 private:
  struct Tone {
    double start;        // sample position of the first edge
    double stop;         // sample position of the last edge (infinity while it sounds)
    double half_period;  // in samples
  };
  double PositionOf(std::int64_t time_ns) const;
  void AddEdges(const Tone& tone, std::int64_t first, std::int64_t end, float* mix) const;

  std::int64_t origin_ns_;
  std::int64_t next_sample_ = 0;
  std::deque<Tone> tones_;  // in time order; the last may still sound
};

// Renders the whole of a run's speaker events into samples covering emulated time
// [origin_ns, end_ns).
std::vector<std::int16_t> RenderSpeaker(const std::vector<platform::SpeakerEvent>& events,
                                        std::int64_t origin_ns, std::int64_t end_ns);

// Number of samples covering [origin_ns, end_ns): the first sample at or after end_ns.
std::int64_t SamplesBetween(std::int64_t origin_ns, std::int64_t end_ns);

}  // namespace host
