#include "host/common/speaker_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace host {
namespace {

using platform::SpeakerEvent;

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr int kHalf = SpeakerSynth::kEdgeHalfWidth;

std::vector<std::int16_t> Tone(int hz, std::int64_t from_ns, std::int64_t to_ns,
                               std::int64_t end_ns) {
  return RenderSpeaker({{from_ns, hz}, {to_ns, 0}}, 0, end_ns);
}

// Sample positions (fractional, by linear interpolation) where the wave crosses zero going up.
std::vector<double> RisingCrossings(const std::vector<std::int16_t>& s, std::size_t from,
                                    std::size_t to) {
  std::vector<double> at;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0)
      at.push_back(static_cast<double>(i - 1) + double(-s[i - 1]) / (s[i] - s[i - 1]));
  }
  return at;
}

// The amplitude of the `hz` component of s[from, to), by correlation.
double Amplitude(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, double hz) {
  double re = 0, im = 0;
  for (std::size_t i = from; i < to; ++i) {
    double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / kAudioRateHz;
    re += s[i] * std::cos(phase);
    im += s[i] * std::sin(phase);
  }
  return 2 * std::hypot(re, im) / double(to - from);
}

TEST(SpeakerSynth, ToneHasItsFrequency) {
  for (int hz : {90, 100, 109, 440, 1000}) {
    std::vector<std::int16_t> s = Tone(hz, 0, 2 * kSecond, 2 * kSecond);
    std::vector<double> up = RisingCrossings(s, 1000, s.size() - 1000);
    ASSERT_GT(up.size(), 10u) << hz;
    double measured =
        static_cast<double>(up.size() - 1) * double(kAudioRateHz) / (up.back() - up.front());
    EXPECT_NEAR(measured, hz, hz * 1e-4) << hz;
  }
}

TEST(SpeakerSynth, SquareWaveLevelsAndStartPhase) {
  std::vector<std::int16_t> s = Tone(100, 0, kSecond, kSecond);
  // 100 Hz: 240 samples high, then 240 low; well inside each half the level is flat.
  EXPECT_NEAR(s[120], kSpeakerAmplitude, 2);
  EXPECT_NEAR(s[360], -kSpeakerAmplitude, 2);
  EXPECT_NEAR(s[600], kSpeakerAmplitude, 2);
}

// A tone starts and stops at its emulated times to the sample: nothing before the first
// band-limited edge, nothing after the last.
TEST(SpeakerSynth, StartAndStopAreSampleExact) {
  const std::int64_t from = kSecond / 4, to = kSecond / 2;  // samples 12000 and 24000
  std::vector<std::int16_t> s = Tone(97, from, to, kSecond);
  for (std::size_t i = 0; i < 12000 - kHalf; ++i) ASSERT_EQ(s[i], 0) << i;
  for (std::size_t i = 24000 + kHalf; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
  // The edge itself: half way at its time, full a few samples on.
  EXPECT_NEAR(s[12000], kSpeakerAmplitude / 2, kSpeakerAmplitude * 0.05);
  EXPECT_GT(s[12004], kSpeakerAmplitude * 0.9);
  EXPECT_LT(std::abs(s[11996]), kSpeakerAmplitude * 0.1);
  // Between two samples: a start 1/4 sample later gives a slightly lower value at the sample.
  std::vector<std::int16_t> later = Tone(97, from + 5'208, to, kSecond);  // +0.25 sample
  EXPECT_LT(later[12000], s[12000] - kSpeakerAmplitude * 0.05);
}

// Edges come from their index: after 200 s a 109 Hz tone is still in phase to the sample.
TEST(SpeakerSynth, LongToneDoesNotDrift) {
  const int hz = 109;
  const std::int64_t end = 200 * kSecond;
  std::vector<std::int16_t> s = Tone(hz, 0, end, end);
  std::size_t from = s.size() - 2000;
  std::vector<double> up = RisingCrossings(s, from, s.size() - 100);
  ASSERT_FALSE(up.empty());
  // Rising crossings fall on whole periods: k * 48000 / 109 samples.
  double period = double(kAudioRateHz) / hz;
  double k = std::round(up.front() / period);
  EXPECT_NEAR(up.front(), k * period, 0.05);
}

// A naive square wave of 4100 Hz folds its 7th and 9th harmonics (28.7 and 36.9 kHz) back to
// 19.3 and 11.1 kHz at 48 kHz; the band-limited wave has nothing there.
TEST(SpeakerSynth, HarmonicsAboveNyquistDoNotAlias) {
  const int hz = 4100;
  std::vector<std::int16_t> s = Tone(hz, 0, kSecond, kSecond);
  std::size_t from = 1000, to = 47000;
  double fundamental = Amplitude(s, from, to, hz);
  EXPECT_NEAR(fundamental, 4 / std::numbers::pi * kSpeakerAmplitude, kSpeakerAmplitude * 0.02);
  EXPECT_NEAR(Amplitude(s, from, to, 3 * hz), fundamental / 3, fundamental * 0.01);
  for (double alias : {48000.0 - 7 * hz, 9.0 * hz - 48000.0, 11.0 * hz - 48000.0}) {
    EXPECT_LT(Amplitude(s, from, to, alias), fundamental * 1e-3) << alias;  // -60 dB
  }
}

TEST(SpeakerSynth, BlocksOfAnySizeGiveTheSameStream) {
  std::vector<SpeakerEvent> events = {
      {1'000'000, 100}, {5'000'000, 2000}, {5'000'000, 0}, {9'123'457, 333}, {30'000'000, 0}};
  std::vector<std::int16_t> whole = RenderSpeaker(events, 0, 40'000'000);
  SpeakerSynth synth;
  for (const SpeakerEvent& e : events) synth.Feed(e);
  std::vector<std::int16_t> pieces;
  std::mt19937 random(7);
  while (pieces.size() < whole.size()) {
    std::size_t n = std::min<std::size_t>(random() % 300 + 1, whole.size() - pieces.size());
    std::vector<std::int16_t> block(n);
    synth.Render(block);
    pieces.insert(pieces.end(), block.begin(), block.end());
  }
  EXPECT_EQ(pieces, whole);
}

// A new frequency without a stop between: the wave goes on at the new rate from that time.
TEST(SpeakerSynth, ChangeOfFrequencyTakesOverAtOnce) {
  std::vector<std::int16_t> s =
      RenderSpeaker({{0, 100}, {kSecond, 250}, {2 * kSecond, 0}}, 0, 2 * kSecond);
  auto rate = [&](std::size_t from, std::size_t to) {
    std::vector<double> up = RisingCrossings(s, from, to);
    return static_cast<double>(up.size() - 1) * double(kAudioRateHz) / (up.back() - up.front());
  };
  EXPECT_NEAR(rate(1000, 47000), 100, 0.05);
  EXPECT_NEAR(rate(49000, 95000), 250, 0.05);
}

TEST(SpeakerSynth, InaudibleToneIsSilence) {
  std::vector<std::int16_t> s = Tone(30'000, 0, kSecond / 10, kSecond / 10);
  for (std::int16_t v : s) ASSERT_EQ(v, 0);
}

TEST(SpeakerSynth, SamplesCoverTheTimeSpan) {
  EXPECT_EQ(SamplesBetween(0, kSecond), 48000);
  EXPECT_EQ(SamplesBetween(0, 1), 1);
  EXPECT_EQ(SamplesBetween(5, 5), 0);
  EXPECT_EQ(SamplesBetween(kSecond, kSecond + 20'833), 1);  // one sample is 20833.3 ns
  EXPECT_EQ(SamplesBetween(kSecond, kSecond + 20'834), 2);
}

}  // namespace
}  // namespace host
