// The live speaker stream against a simulated audio device: whatever the device's clock and
// its callbacks' jitter, each tone comes out as the recorder synthesises it, sample for sample,
// and at its emulated time plus one steady latency.
#include "host/common/speaker_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "host/common/speaker_synth.h"
#include "support/bursts.h"

namespace host {
namespace {

using vorintro_testing::Burst;
using vorintro_testing::Bursts;

constexpr std::int64_t kMs = 1'000'000;

// Buzzes like the credits': 20 ms tones of 90-109 Hz with 17-41 ms between them.
std::vector<platform::SpeakerEvent> Buzzes(int count, std::int64_t first_ns) {
  std::vector<platform::SpeakerEvent> events;
  std::int64_t t = first_ns;
  for (int k = 0; k < count; ++k) {
    events.push_back({t, 90 + (k * 7) % 20});
    t += 20 * kMs;
    events.push_back({t, 0});
    t += (17 + (k * 13) % 25) * kMs;
  }
  return events;
}

struct Device {
  double rate = 1.0;         // its sample clock against the wall clock
  double jitter_ms = 0.0;    // callbacks come up to this much early or late
  double stall_at_s = -1.0;  // from then on, every callback comes stall_ms late
  double stall_ms = 0.0;
};

// What the device played: the samples, and when (wall clock, ns) it played each block.
struct Playback {
  std::vector<std::int16_t> samples;
  std::vector<double> block_heard_ns;
  double rate = 1.0;
  std::int64_t added = 0, dropped = 0;

  double HeardNs(std::size_t sample) const {
    std::size_t block = sample / kAudioBlockSamples;
    return block_heard_ns[block] +
           static_cast<double>(sample % kAudioBlockSamples) * 1e9 / (kAudioRateHz * rate);
  }
};

// The machine runs on the wall clock from 0 and feeds each change as its time comes; the
// device pulls a block whenever its clock says so and plays it one block later.
Playback Play(const std::vector<platform::SpeakerEvent>& events, const Device& device,
              double seconds) {
  SpeakerStream stream(false);
  Playback out;
  out.rate = device.rate;
  const double block_ns = kAudioBlockSamples * 1e9 / (kAudioRateHz * device.rate);
  std::size_t fed = 0;
  std::uint32_t noise = 1;
  std::vector<std::int16_t> block(kAudioBlockSamples);
  for (int k = 0; k * block_ns < seconds * 1e9; ++k) {
    double due = k * block_ns;
    if (device.stall_at_s >= 0 && due >= device.stall_at_s * 1e9) due += device.stall_ms * 1e6;
    noise = noise * 1664525u + 1013904223u;
    double jitter = device.jitter_ms * 1e6 * ((noise >> 8) / 8388608.0 - 1.0);
    auto now = static_cast<std::int64_t>(due + jitter);
    while (fed < events.size() && events[fed].time_ns <= now - 100'000) stream.Feed(events[fed++]);
    stream.Fill(block, now);
    out.samples.insert(out.samples.end(), block.begin(), block.end());
    out.block_heard_ns.push_back(due + block_ns);
  }
  out.added = stream.samples_added();
  out.dropped = stream.samples_dropped();
  return out;
}

struct Timing {
  double min_ms = 1e9, max_ms = -1e9;
  int checked = 0;
  int mismatched = 0;
};

// Matches the played bursts to the recorder's, in order from the last back (a stall may cut
// the sound before it), for those from `from_s` of emulated time on.
Timing Compare(const Playback& played, const std::vector<std::int16_t>& reference,
               double from_s = 0.0) {
  std::vector<Burst> got = Bursts(played.samples), want = Bursts(reference);
  Timing timing;
  for (std::size_t back = 1; back <= std::min(got.size(), want.size()); ++back) {
    const Burst& g = got[got.size() - back];
    const Burst& w = want[want.size() - back];
    double emulated_ns = static_cast<double>(w.begin) * 1e9 / kAudioRateHz;
    if (emulated_ns < from_s * 1e9) continue;
    ++timing.checked;
    bool same = g.end - g.begin == w.end - w.begin &&
                std::equal(played.samples.begin() + static_cast<std::ptrdiff_t>(g.begin),
                           played.samples.begin() + static_cast<std::ptrdiff_t>(g.end),
                           reference.begin() + static_cast<std::ptrdiff_t>(w.begin));
    timing.mismatched += !same;
    double latency_ms = (played.HeardNs(g.begin) - emulated_ns) / 1e6;
    timing.min_ms = std::min(timing.min_ms, latency_ms);
    timing.max_ms = std::max(timing.max_ms, latency_ms);
  }
  return timing;
}

TEST(SpeakerStream, TonesComeOutWholeAndInStepWhateverTheDeviceClock) {
  const double seconds = 4.0;
  std::vector<platform::SpeakerEvent> events = Buzzes(70, 200 * kMs);
  std::vector<std::int16_t> reference = RenderSpeaker(events, 0, std::llround(seconds * 1e9));
  struct Case {
    Device device;
    bool adds, drops;
  };
  const Case cases[] = {
      {{1.0, 0.0}, false, false},
      {{1.0, 3.0}, false, false},   // callbacks up to 3 ms early or late
      {{1.03, 2.0}, true, false},   // a fast device: silence is added
      {{0.97, 2.0}, false, true},   // a slow one: silence is dropped
      {{1.067, 1.0}, true, false},  // SDL's disk driver runs about this fast
  };
  for (const Case& c : cases) {
    Playback played = Play(events, c.device, seconds);
    Timing t = Compare(played, reference);
    EXPECT_EQ(Bursts(played.samples).size(), 70u);
    std::string where =
        "rate " + std::to_string(c.device.rate) + " jitter " + std::to_string(c.device.jitter_ms);
    EXPECT_EQ(t.checked, 70) << where;
    EXPECT_EQ(t.mismatched, 0) << where;
    // The stream's delay plus two blocks of buffering, about 33 ms, held within a few ms.
    EXPECT_GT(t.min_ms, 20.0) << where;
    EXPECT_LT(t.max_ms, 48.0) << where;
    EXPECT_LT(t.max_ms - t.min_ms, 14.0) << where;
    EXPECT_EQ(played.added > 0, c.adds) << where << ": added " << played.added;
    EXPECT_EQ(played.dropped > 0, c.drops) << where << ": dropped " << played.dropped;
  }
}

TEST(SpeakerStream, CatchesUpAfterAStall) {
  // From 1 s on the device comes late: 300 ms (the stream drops the gap), or 5 s (the process
  // was stopped: the stream starts afresh). Either way the tones after it are in step again.
  const double seconds = 12.0;
  std::vector<platform::SpeakerEvent> events = Buzzes(220, 200 * kMs);  // to about 11 s
  std::vector<std::int16_t> reference = RenderSpeaker(events, 0, std::llround(seconds * 1e9));
  const struct { double stall_ms, from_s; } cases[] = {{300.0, 1.5}, {5000.0, 6.5}};
  for (const auto& c : cases) {
    Playback played = Play(events, {1.0, 1.0, 1.0, c.stall_ms}, seconds);
    Timing after = Compare(played, reference, c.from_s);
    // The short stall is mended by dropping it, the long one by starting afresh.
    EXPECT_EQ(played.dropped > 300 * kAudioRateHz / 1000 * 9 / 10, c.stall_ms < 1000.0)
        << c.stall_ms << ": dropped " << played.dropped;
    EXPECT_GT(after.checked, 30) << c.stall_ms;
    EXPECT_EQ(after.mismatched, 0) << c.stall_ms;
    EXPECT_GT(after.min_ms, 20.0) << c.stall_ms;
    EXPECT_LT(after.max_ms, 48.0) << c.stall_ms;
  }
}

TEST(SpeakerStream, IsSilentUntilTheMachineRuns) {
  SpeakerStream stream(false);
  stream.Feed({0, 100});
  std::vector<std::int16_t> block(kAudioBlockSamples, 7);
  stream.Fill(block, std::nullopt);
  EXPECT_EQ(block, std::vector<std::int16_t>(kAudioBlockSamples, 0));
  // Once it runs, a tone that started before the stream did sounds from the stream's start.
  for (int i = 0; i < 4; ++i) stream.Fill(block, 50 * kMs + i * 10'666'667);
  EXPECT_NE(block, std::vector<std::int16_t>(kAudioBlockSamples, 0));
}

// --- The real-time pacer: pausing, running ahead --------------------------------------------

// A steady clock that moves only when told to: a sleep takes it to the sleep's end at once,
// unless it is held, when the sleeper waits for a wake-up while the test moves the clock.
class TestClock final : public PacerClock {
 public:
  std::int64_t NowNs() const override { return now_.load(); }
  void SleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                  std::int64_t until_ns) override {
    ++sleeps_;
    if (held_.load()) {
      wake.wait_for(lock, std::chrono::milliseconds(1));
    } else if (now_.load() < until_ns) {
      now_.store(until_ns);
    }
  }

  void Advance(std::int64_t ns) { now_ += ns; }
  void Hold(bool held) { held_.store(held); }
  int sleeps() const { return sleeps_.load(); }

 private:
  std::atomic<std::int64_t> now_{1'000 * kMs};
  std::atomic<bool> held_{false};
  std::atomic<int> sleeps_{0};
};

// Waits (up to 30 s) for `done` to hold.
bool WaitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(PublishingPacer, APauseStopsEmulatedTimeHoldsTheMachineAndLeavesNoGap) {
  TestClock clock;
  PublishingPacer pacer(0, clock);
  pacer.WaitUntil(0);
  pacer.WaitUntil(20 * kMs);
  pacer.Pause();
  pacer.Pause();  // a second Pause is no second pause
  EXPECT_TRUE(pacer.paused());
  const std::int64_t stood = pacer.EmulatedNow().value();
  EXPECT_EQ(stood, 20 * kMs);

  // The machine's next wait, however short, holds it until the pause ends, however long.
  std::atomic<bool> returned{false};
  std::thread machine([&] {
    pacer.WaitUntil(stood + kMs / 2);
    returned = true;
  });
  ASSERT_TRUE(WaitFor([&] { return pacer.holding(); }));
  clock.Advance(2'000 * kMs);
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(pacer.EmulatedNow().value(), stood);
  pacer.Resume();
  machine.join();
  EXPECT_FALSE(pacer.paused());
  EXPECT_FALSE(pacer.holding());

  // Time runs on from where it stood, not from where the wall clock is...
  EXPECT_EQ(pacer.EmulatedNow().value(), stood);
  // ...and the machine is paced from there too: 100 ms on takes 100 ms, not nothing.
  const std::int64_t before = clock.NowNs();
  pacer.WaitUntil(stood + 100 * kMs);
  EXPECT_EQ(clock.NowNs() - before, 100 * kMs);
  pacer.Resume();  // Resume while running does nothing
  EXPECT_EQ(pacer.EmulatedNow().value() - stood, 100 * kMs);
}

// A seek: the wait the machine is in (held by a pause, or its next) lets go, once, with the pause
// still on, and the run that follows starts the clock again at its own moment, held by the
// pause as soon as it waits.
TEST(PublishingPacer, AnInterruptLetsAWaitGoAndARestartStartsTheClockAfresh) {
  TestClock clock;
  PublishingPacer pacer(0, clock);
  pacer.WaitUntil(0);
  pacer.Pause();
  std::atomic<bool> returned{false};
  std::thread machine([&] {
    pacer.WaitUntil(kMs);
    returned = true;
  });
  ASSERT_TRUE(WaitFor([&] { return pacer.holding(); }));
  pacer.Interrupt();
  machine.join();
  EXPECT_TRUE(returned.load());
  EXPECT_TRUE(pacer.paused());

  pacer.Restart();
  EXPECT_EQ(pacer.EmulatedNow(), std::nullopt);
  returned = false;
  machine = std::thread([&] {
    pacer.WaitUntil(10'000 * kMs);  // a seek's run, 10 s in
    returned = true;
  });
  ASSERT_TRUE(WaitFor([&] { return pacer.holding(); }));  // still paused
  EXPECT_FALSE(returned.load());
  pacer.Resume();
  machine.join();
  EXPECT_EQ(pacer.EmulatedNow().value(), 10'000 * kMs);

  // Not paused, an Interrupt lets the next wait go at once, and only that one.
  pacer.Interrupt();
  const std::int64_t before = clock.NowNs();
  pacer.WaitUntil(10'100 * kMs);
  EXPECT_EQ(clock.NowNs(), before);
  pacer.WaitUntil(10'200 * kMs);
  EXPECT_EQ(clock.NowNs(), before + 200 * kMs);
}

// With a lead the machine runs ahead through its waits and sleeps once it is past the lead,
// until it is on time; a hold sleeps until its moment. A key (Nudge) ends a sleep at once, a
// seek (Interrupt) ends it with what was held never shown, a pause during a hold holds it for as
// long as the pause lasts, and after a break request nothing waits.
TEST(PublishingPacer, WithALeadOnlyWhatIsShownWaitsForItsMoment) {
  TestClock clock;
  PublishingPacer pacer(100 * kMs, clock);
  pacer.WaitUntil(0);
  const std::int64_t start = clock.NowNs();
  pacer.WaitUntil(14 * kMs);
  pacer.WaitUntil(100 * kMs);
  EXPECT_EQ(clock.NowNs(), start);  // 100 ms ahead: no sleep yet
  pacer.WaitUntil(101 * kMs);
  EXPECT_EQ(clock.NowNs(), start + 101 * kMs);
  pacer.WaitUntil(150 * kMs);
  EXPECT_EQ(clock.NowNs(), start + 101 * kMs);
  EXPECT_TRUE(pacer.HoldUntil(150 * kMs));
  EXPECT_EQ(clock.NowNs(), start + 150 * kMs);
  EXPECT_TRUE(pacer.HoldUntil(150 * kMs + kPaceSlackNs));  // within the slack: no sleep
  EXPECT_EQ(clock.NowNs(), start + 150 * kMs);
  EXPECT_EQ(pacer.EmulatedNow().value(), 150 * kMs);

  clock.Hold(true);
  auto hold_from_another_thread = [&](std::int64_t ns, const std::function<void()>& then) {
    std::optional<bool> shown;
    const int sleeps = clock.sleeps();
    std::thread machine([&] { shown = pacer.HoldUntil(ns); });
    EXPECT_TRUE(WaitFor([&] { return clock.sleeps() > sleeps; }));
    then();
    machine.join();
    return shown;
  };
  EXPECT_EQ(hold_from_another_thread(400 * kMs, [&] { pacer.Nudge(); }), true);
  EXPECT_EQ(hold_from_another_thread(400 * kMs, [&] { pacer.Interrupt(); }), false);
  EXPECT_EQ(clock.NowNs(), start + 150 * kMs);

  EXPECT_EQ(hold_from_another_thread(200 * kMs,
                                     [&] {
                                       pacer.Pause();
                                       ASSERT_TRUE(WaitFor([&] { return pacer.holding(); }));
                                       clock.Advance(1'000 * kMs);  // past the hold's moment
                                       pacer.Resume();
                                       clock.Hold(false);
                                     }),
            true);
  EXPECT_EQ(clock.NowNs(), start + 1'200 * kMs);  // its moment, the pause's second later
  EXPECT_EQ(pacer.EmulatedNow().value(), 200 * kMs);

  // A break request ends every wait after it: the end shows as soon as the machine has it.
  pacer.Nudge(true);
  pacer.WaitUntil(900 * kMs);
  EXPECT_TRUE(pacer.HoldUntil(900 * kMs));
  EXPECT_EQ(clock.NowNs(), start + 1'200 * kMs);
}

// After a restart the stream plays what is fed from then on, at the new run's moments.
TEST(SpeakerStream, ARestartDropsWhatWasFedAndStartsAtTheNewRunsPlace) {
  SpeakerStream stream(false);
  std::vector<std::int16_t> block(kAudioBlockSamples);
  stream.Feed({0, 100});  // sounds on in the run that is left
  for (int i = 0; i < 4; ++i) stream.Fill(block, 50 * kMs + i * 10'666'667);
  EXPECT_NE(block, std::vector<std::int16_t>(kAudioBlockSamples, 0));
  stream.Feed({10'000 * kMs, 100});  // fed by the run that is left, not yet played
  stream.Restart();
  stream.Feed({10'000 * kMs, 0});
  for (int i = 0; i < 4; ++i) stream.Fill(block, 10'050 * kMs + i * 10'666'667);
  EXPECT_EQ(block, std::vector<std::int16_t>(kAudioBlockSamples, 0));
  stream.Restart();
  stream.Feed({12'000 * kMs, 100});
  for (int i = 0; i < 4; ++i) stream.Fill(block, 12'050 * kMs + i * 10'666'667);
  EXPECT_NE(block, std::vector<std::int16_t>(kAudioBlockSamples, 0));
  EXPECT_EQ(stream.samples_added() + stream.samples_dropped(), 0);
}

double Rms(const std::vector<std::int16_t>& s, std::size_t from) {
  double sum = 0.0;
  for (std::size_t i = from; i < s.size(); ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(s.size() - from));
}

std::vector<std::int16_t> Filtered(std::vector<std::int16_t> samples) {
  SpeakerFilter filter;
  filter.Apply(samples);
  return samples;
}

TEST(SpeakerFilter, KeepsTheBuzzTakesTheEdgeOffAndTheDirectCurrentOut) {
  std::vector<std::int16_t> constant(kAudioRateHz / 2, 8000);
  EXPECT_LT(std::abs(Filtered(constant).back()), 50);

  std::vector<std::int16_t> buzz = RenderSpeaker({{0, 100}}, 0, 1'000'000'000);
  EXPECT_NEAR(Rms(Filtered(buzz), 4800) / Rms(buzz, 4800), 1.0, 0.1);

  std::vector<std::int16_t> whistle = RenderSpeaker({{0, 12'000}}, 0, 1'000'000'000);
  EXPECT_LT(Rms(Filtered(whistle), 4800) / Rms(whistle, 4800), 0.6);
}

}  // namespace
}  // namespace host
