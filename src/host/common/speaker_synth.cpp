#include "host/common/speaker_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace host {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kHalfWidth = SpeakerSynth::kEdgeHalfWidth;
constexpr int kTableSteps = 256;        // table entries per sample
constexpr double kCutoffHz = 21'000.0;  // the windowed sinc's cut-off
constexpr double kKaiserBeta = 9.0;     // side lobes about 90 dB down
// A square wave above this has no harmonic below the cut-off: band-limited, it is silence.
constexpr double kHighestToneHz = kCutoffHz;

double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 50 && term > 1e-17 * sum; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

// The band-limited unit step: 0 at -kHalfWidth samples, 1 at +kHalfWidth, sampled every
// 1 / kTableSteps of a sample.
class StepTable {
 public:
  StepTable() {
    constexpr int kSubSteps = 8;
    const double fc = kCutoffHz / kAudioRateHz;  // cycles per sample
    const double dx = 1.0 / (kTableSteps * kSubSteps);
    auto kernel = [&](double x) {
      double r = x / kHalfWidth;
      double window =
          BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(kKaiserBeta);
      double y = 2.0 * fc * x;
      double sinc = y == 0.0 ? 1.0 : std::sin(std::numbers::pi * y) / (std::numbers::pi * y);
      return 2.0 * fc * sinc * window;
    };
    double sum = 0.0;
    values_[0] = 0.0;
    for (int i = 1; i < kSize; ++i) {
      for (int s = 0; s < kSubSteps; ++s) {
        double x = -kHalfWidth + ((i - 1) * kSubSteps + s + 0.5) * dx;
        sum += kernel(x) * dx;
      }
      values_[i] = sum;
    }
    for (double& v : values_) v /= sum;
  }
  // The step at offset x samples from the edge, |x| < kHalfWidth.
  double At(double x) const {
    double t = (x + kHalfWidth) * kTableSteps;
    int i = static_cast<int>(t);
    if (i < 0) return 0.0;
    if (i >= kSize - 1) return 1.0;
    double f = t - i;
    return values_[i] + (values_[i + 1] - values_[i]) * f;
  }

 private:
  static constexpr int kSize = 2 * kHalfWidth * kTableSteps + 1;
  std::array<double, kSize> values_;
};

const StepTable& Steps() {
  static const StepTable table;
  return table;
}

double Edge(double start, double half_period, std::int64_t k) {
  return start + static_cast<double>(k) * half_period;
}

// Number of half-period toggles k >= 1 with Edge(k) <= n (or < n when `strict`).
std::int64_t TogglesBefore(double start, double half_period, double n, bool strict) {
  auto counts = [&](std::int64_t k) {
    double e = Edge(start, half_period, k);
    return strict ? e < n : e <= n;
  };
  std::int64_t k = static_cast<std::int64_t>(std::floor((n - start) / half_period));
  k = std::max<std::int64_t>(k, 0);
  while (counts(k + 1)) ++k;
  while (k > 0 && !counts(k)) --k;
  return k;
}

double LevelAfter(std::int64_t toggles) {
  return toggles % 2 == 0 ? kSpeakerAmplitude : -kSpeakerAmplitude;
}

}  // namespace

std::int64_t SamplesBetween(std::int64_t origin_ns, std::int64_t end_ns) {
  if (end_ns <= origin_ns) return 0;
  // (end - origin) * 48000 / 1e9 rounded up: 48000 / 1e9 = 6 / 125000.
  return ((end_ns - origin_ns) * 6 + 124'999) / 125'000;
}

double SpeakerSynth::PositionOf(std::int64_t time_ns) const {
  return static_cast<double>((time_ns - origin_ns_) * 6) / 125'000.0;
}

void SpeakerSynth::Feed(const platform::SpeakerEvent& event) {
  double at = PositionOf(event.time_ns);
  if (!tones_.empty() && tones_.back().stop == kInfinity) {
    tones_.back().stop = std::max(at, tones_.back().start);
  }
  if (event.hz > 0 && event.hz <= kHighestToneHz) {
    tones_.push_back({at, kInfinity, kAudioRateHz / (2.0 * event.hz)});
  }
}

// Adds the band-limited part of each edge of `tone` (its difference from a plain step) to the
// samples [first, end) that it reaches; mix[0] is sample `first`.
void SpeakerSynth::AddEdges(const Tone& tone, std::int64_t first, std::int64_t end,
                            float* mix) const {
  const StepTable& steps = Steps();
  auto add = [&](double at, double delta) {
    std::int64_t from = std::max(first, static_cast<std::int64_t>(std::floor(at)) - kHalfWidth);
    std::int64_t to = std::min(end, static_cast<std::int64_t>(std::floor(at)) + kHalfWidth + 1);
    for (std::int64_t n = from; n < to; ++n) {
      double x = static_cast<double>(n) - at;
      double plain = x >= 0.0 ? 1.0 : 0.0;
      mix[n - first] += static_cast<float>(delta * (steps.At(x) - plain));
    }
  };
  double lo = static_cast<double>(first - kHalfWidth - 1);
  double hi = static_cast<double>(end + kHalfWidth + 1);
  if (tone.start >= lo && tone.start < hi) add(tone.start, kSpeakerAmplitude);
  std::int64_t k = 1;
  if (lo > tone.start)
    k = std::max<std::int64_t>(1, TogglesBefore(tone.start, tone.half_period, lo, false));
  for (;; ++k) {
    double at = Edge(tone.start, tone.half_period, k);
    if (at >= hi || at >= tone.stop) break;
    if (at >= lo) add(at, LevelAfter(k) - LevelAfter(k - 1));
  }
  if (tone.stop >= lo && tone.stop < hi) {
    std::int64_t toggles = TogglesBefore(tone.start, tone.half_period, tone.stop, true);
    add(tone.stop, -LevelAfter(toggles));
  }
}

void SpeakerSynth::Render(std::span<std::int16_t> out) {
  std::int64_t first = next_sample_;
  std::int64_t end = first + static_cast<std::int64_t>(out.size());
  double lo = static_cast<double>(first - kHalfWidth - 1);
  double hi = static_cast<double>(end + kHalfWidth + 1);
  if (tones_.empty() || tones_.front().start >= hi) {
    // No tone and no edge reaches these samples (most of a run): silence.
    std::fill(out.begin(), out.end(), std::int16_t{0});
    next_sample_ = end;
    return;
  }
  std::vector<float> mix(out.size(), 0.0f);
  for (const Tone& tone : tones_) {
    if (tone.stop < lo) continue;
    if (tone.start >= hi) break;
    AddEdges(tone, first, end, mix.data());
  }
  // The plain square wave: at each sample, the level set by the last edge at or before it.
  auto tone = tones_.begin();
  bool entered = false;
  std::int64_t toggles = 0;
  double next_toggle = 0.0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    double n = static_cast<double>(first + static_cast<std::int64_t>(i));
    while (tone != tones_.end() && n >= tone->stop) ++tone, entered = false;
    double level = 0.0;
    if (tone != tones_.end() && n >= tone->start) {
      if (!entered) {
        toggles = TogglesBefore(tone->start, tone->half_period, n, false);
        next_toggle = Edge(tone->start, tone->half_period, toggles + 1);
        entered = true;
      }
      while (next_toggle <= n) next_toggle = Edge(tone->start, tone->half_period, ++toggles + 1);
      level = LevelAfter(toggles);
    }
    double v = level + mix[i];
    out[i] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
  }
  next_sample_ = end;
  // Tones whose last edge no longer reaches the samples to come are done.
  while (!tones_.empty() &&
         tones_.front().stop < static_cast<double>(next_sample_ - kHalfWidth - 1)) {
    tones_.pop_front();
  }
}

std::vector<std::int16_t> RenderSpeaker(const std::vector<platform::SpeakerEvent>& events,
                                        std::int64_t origin_ns, std::int64_t end_ns) {
  SpeakerSynth synth(origin_ns);
  for (const platform::SpeakerEvent& event : events) synth.Feed(event);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(SamplesBetween(origin_ns, end_ns)));
  synth.Render(samples);
  return samples;
}

}  // namespace host
