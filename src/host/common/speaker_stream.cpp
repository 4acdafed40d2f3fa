#include "host/common/speaker_stream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>

namespace host {

namespace {

// 48000 / 1e9 = 6 / 125000: a time that is a whole multiple of 125 us starts a sample exactly,
// so a stream whose origin is one lines its samples up with a recording's from time 0.
constexpr std::int64_t kSampleGridNs = 125'000;
constexpr double kSamplesPerNs = 6.0 / 125'000.0;

std::int64_t FloorToGrid(std::int64_t ns) {
  std::int64_t q = ns / kSampleGridNs;
  if (ns % kSampleGridNs != 0 && ns < 0) --q;
  return q * kSampleGridNs;
}

double OnePoleCoefficient(double cutoff_hz) {
  return std::exp(-2.0 * std::numbers::pi * cutoff_hz / kAudioRateHz);
}

}  // namespace

// --- PublishingPacer --------------------------------------------------------------------------

std::int64_t PacerClock::NowNs() const {
  return RealTimePacer::SteadyNowNs();
}

void PacerClock::SleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                            std::int64_t until_ns) {
  wake.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(until_ns)));
}

PacerClock& PacerClock::Steady() {
  static PacerClock clock;
  return clock;
}

void PublishingPacer::WaitUntil(std::int64_t emulated_ns) {
  Wait(emulated_ns, std::max(lead_ns_, kPaceSlackNs));
}

bool PublishingPacer::HoldUntil(std::int64_t emulated_ns) {
  {
    std::lock_guard lock(mutex_);
    if (!pace_origin_ns_) return true;
  }
  return Wait(emulated_ns, kPaceSlackNs);
}

// After a sleep to its end, the wall clock stands at or just past the emulated time's due
// moment, so (now - emulated) is the origin plus the wake-up delay: the smallest such value is
// the best estimate. A jump by more than the pacer's lag limit is the rule moving its origin. A
// wait the rule leaves out (the machine a little ahead), one cut short, or one the machine is
// behind for says nothing new.
bool PublishingPacer::Wait(std::int64_t emulated_ns, std::int64_t slack_ns) {
  std::unique_lock lock(mutex_);
  while (true) {
    holding_ = paused_at_ns_ != kUnset;
    wake_.wait(lock, [this] { return paused_at_ns_ == kUnset || interrupted_; });
    holding_ = false;
    if (std::exchange(interrupted_, false)) return false;
    if (ending_) return true;
    const std::int64_t now = clock_.NowNs();
    const PaceStep step = Pace(pace_origin_ns_, emulated_ns, now, slack_ns);
    pace_origin_ns_ = step.origin_ns;
    bool slept = false;
    if (step.wait_ns > 0 && !nudged_) {
      const std::int64_t until = now + step.wait_ns;
      while (!nudged_ && !interrupted_ && paused_at_ns_ == kUnset && clock_.NowNs() < until) {
        clock_.SleepUntil(lock, wake_, until);
      }
      if (std::exchange(interrupted_, false)) return false;
      if (paused_at_ns_ != kUnset && !nudged_) continue;  // held, then the rest of the wait
      slept = !nudged_;
    }
    nudged_ = false;
    if (!slept && !step.origin_moved) return true;
    const std::int64_t candidate = clock_.NowNs() - emulated_ns;
    if (origin_ns_ == kUnset || candidate < origin_ns_ || candidate - origin_ns_ > kMaxLagNs) {
      origin_ns_ = candidate;
    }
    return true;
  }
}

void PublishingPacer::Nudge(bool ending) {
  {
    std::lock_guard lock(mutex_);
    nudged_ = true;
    ending_ = ending_ || ending;
  }
  wake_.notify_all();
}

void PublishingPacer::Restart() {
  std::lock_guard lock(mutex_);
  pace_origin_ns_.reset();
  origin_ns_ = kUnset;
  interrupted_ = false;
  nudged_ = false;
}

void PublishingPacer::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  wake_.notify_all();
}

std::optional<std::int64_t> PublishingPacer::EmulatedAt(std::int64_t steady_ns) const {
  std::lock_guard lock(mutex_);
  if (origin_ns_ == kUnset) return std::nullopt;
  if (paused_at_ns_ != kUnset) steady_ns = std::min(steady_ns, paused_at_ns_);
  return steady_ns - origin_ns_;
}

std::optional<std::int64_t> PublishingPacer::EmulatedNow() const {
  return EmulatedAt(SteadyNowNs());
}

void PublishingPacer::Pause() {
  {
    std::lock_guard lock(mutex_);
    if (paused_at_ns_ == kUnset) paused_at_ns_ = clock_.NowNs();
  }
  wake_.notify_all();
}

void PublishingPacer::Resume() {
  {
    std::lock_guard lock(mutex_);
    if (paused_at_ns_ == kUnset) return;
    std::int64_t length = clock_.NowNs() - paused_at_ns_;
    if (origin_ns_ != kUnset) origin_ns_ += length;
    if (pace_origin_ns_) *pace_origin_ns_ += length;
    paused_at_ns_ = kUnset;
  }
  wake_.notify_all();
}

bool PublishingPacer::paused() const {
  std::lock_guard lock(mutex_);
  return paused_at_ns_ != kUnset;
}

bool PublishingPacer::holding() const {
  std::lock_guard lock(mutex_);
  return holding_;
}

// --- SpeakerFilter ----------------------------------------------------------------------------

void SpeakerFilter::Apply(std::span<std::int16_t> samples) {
  static const double kLowPole = OnePoleCoefficient(6'000.0);
  static const double kHighPole = OnePoleCoefficient(20.0);
  // Silence into a filter whose state has died away (far below half a step of the output) comes
  // out as silence: the state is set to rest rather than decayed towards ever smaller numbers.
  constexpr double kAtRest = 1e-3;
  if (std::abs(low_) < kAtRest && std::abs(high_in_) < kAtRest && std::abs(high_out_) < kAtRest &&
      std::all_of(samples.begin(), samples.end(), [](std::int16_t v) { return v == 0; })) {
    low_ = high_in_ = high_out_ = 0.0;
    return;
  }
  for (std::int16_t& sample : samples) {
    double x = sample;
    low_ = x + (low_ - x) * kLowPole;
    high_out_ = low_ - high_in_ + kHighPole * high_out_;
    high_in_ = low_;
    sample = static_cast<std::int16_t>(std::clamp(std::lround(high_out_), -32768L, 32767L));
  }
}

// --- SpeakerStream ----------------------------------------------------------------------------

void SpeakerStream::Feed(const platform::SpeakerEvent& event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
}

void SpeakerStream::Restart() {
  std::lock_guard lock(mutex_);
  events_.clear();
  restart_ = true;
}

void SpeakerStream::Start(std::int64_t emulated_now_ns, std::size_t block) {
  std::int64_t block_ns = static_cast<std::int64_t>(block) * 1'000'000'000 / kAudioRateHz;
  origin_ns_ = FloorToGrid(emulated_now_ns - kStreamDelayNs - block_ns);
  synth_.emplace(origin_ns_);
  drift_ = 0.0;
}

void SpeakerStream::EnsurePending(std::size_t count) {
  if (pending_.size() >= count) return;
  rendered_.resize(count - pending_.size());
  synth_->Render(rendered_);
  pending_.insert(pending_.end(), rendered_.begin(), rendered_.end());
}

bool SpeakerStream::SilentAt(std::size_t i) const {
  return pending_[i] == 0 && (i == 0 ? last_silent_ : pending_[i - 1] == 0);
}

std::int64_t SpeakerStream::Correct(std::int64_t samples, std::size_t block, bool forced) {
  if (samples > 0) {
    EnsurePending(block);
    std::size_t at = 0;
    while (at < block && !SilentAt(at)) ++at;
    if (at == block) {
      if (!forced) return 0;
      at = 0;
    }
    pending_.insert(pending_.begin() + static_cast<std::ptrdiff_t>(at),
                    static_cast<std::size_t>(samples), std::int16_t{0});
    added_ += samples;
    return samples;
  }
  std::size_t wanted = static_cast<std::size_t>(-samples);
  EnsurePending(block + wanted);
  // Drop silent samples (each following silence) from the front of the window on.
  std::size_t kept = 0, dropped = 0;
  std::size_t window = block + wanted;
  for (std::size_t i = 0; i < window; ++i) {
    bool silent = pending_[i] == 0 && (kept == 0 ? last_silent_ : pending_[kept - 1] == 0);
    if (silent && dropped < wanted) {
      ++dropped;
    } else {
      pending_[kept++] = pending_[i];
    }
  }
  if (forced && dropped < wanted) {
    // No silence to take it from: skip the front of the window, sound or not.
    std::size_t more = std::min(wanted - dropped, kept);
    std::move(pending_.begin() + static_cast<std::ptrdiff_t>(more),
              pending_.begin() + static_cast<std::ptrdiff_t>(kept), pending_.begin());
    kept -= more;
    dropped += more;
  }
  pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(kept),
                 pending_.begin() + static_cast<std::ptrdiff_t>(window));
  dropped_ += static_cast<std::int64_t>(dropped);
  return -static_cast<std::int64_t>(dropped);
}

void SpeakerStream::Fill(std::span<std::int16_t> out, std::optional<std::int64_t> emulated_now_ns) {
  if (!emulated_now_ns) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    return;
  }
  const std::size_t block = out.size();
  std::vector<platform::SpeakerEvent> events;
  {
    std::lock_guard lock(mutex_);
    events.swap(events_);
    if (std::exchange(restart_, false)) {
      synth_.reset();
      pending_.clear();
    }
  }
  if (!synth_) Start(*emulated_now_ns, block);
  for (const platform::SpeakerEvent& event : events) synth_->Feed(event);

  // Where this block would end, against where it should: positive is ahead of its time.
  double end = static_cast<double>(synth_->samples_rendered()) -
               static_cast<double>(pending_.size()) + static_cast<double>(block);
  double target =
      static_cast<double>(*emulated_now_ns - kStreamDelayNs - origin_ns_) * kSamplesPerNs;
  double lead = end - target;
  drift_ += (lead - drift_) / 8.0;
  if (std::abs(lead) > kRestartSamples) {
    // Seconds out (the process was stopped): start the stream afresh at its place rather than
    // render or pad the gap. A tone sounding across the gap is lost until its next change.
    pending_.clear();
    Start(*emulated_now_ns, block);
  } else if (std::abs(lead) > kHardLimitSamples) {
    Correct(std::llround(lead), block, true);
    drift_ = 0.0;
  } else if (drift_ > kAheadLimitSamples || drift_ < -kBehindLimitSamples) {
    drift_ -= static_cast<double>(Correct(std::llround(drift_), block, false));
  }

  EnsurePending(block);
  std::copy_n(pending_.begin(), block, out.begin());
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(block));
  if (block > 0) last_silent_ = out[block - 1] == 0;
  if (filtered_) filter_.Apply(out);
}

}  // namespace host
