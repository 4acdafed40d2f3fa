/*
 * Checks which speaker calls reach the host as events, first on a Speaker handed its times
 * directly, then through the PC calls, where the machine's clock supplies them.
 */
#include "platform/speaker.h"

#include <gtest/gtest.h>

#include "test_machine.h"

namespace platform {
namespace {

using testing::RecordingHost;
using testing::TestMachine;

TEST(Speaker, OnlyChangesAreEventsAndSilenceIsAnyToneAtOrBelowZero) {
  RecordingHost host;
  Speaker speaker(host, TraceSink(host));
  speaker.Off(5);  // already silent
  speaker.On(440, 10);
  speaker.On(440, 20);
  speaker.On(0, 30);
  // Silent since 30, so this adds no event: the six calls make three, at 10, 30 and 50.
  speaker.On(-7, 40);
  speaker.On(95, 50);
  ASSERT_EQ(host.speaker.size(), 3u);
  EXPECT_EQ(host.speaker[0].time_ns, 10);
  EXPECT_EQ(host.speaker[1].hz, 0);
  EXPECT_EQ(host.speaker[1].time_ns, 30);
  EXPECT_EQ(host.speaker[2].hz, 95);
  EXPECT_EQ(speaker.hz(), 95);
  EXPECT_EQ(host.Kinds(),
            (std::vector<TraceKind>{TraceKind::kTone, TraceKind::kToneOff, TraceKind::kTone}));
}

TEST(Speaker, EachChangeIsAnEventWithItsTime) {
  TestMachine t;
  Sound(100);
  CountedLoop(250);
  Sound(100);  // already sounding at 100 Hz: no change
  NoSound();
  NoSound();
  ASSERT_EQ(t.host.speaker.size(), 2u);
  EXPECT_EQ(t.host.speaker[0].hz, 100);
  EXPECT_EQ(t.host.speaker[0].time_ns, 0);
  EXPECT_EQ(t.host.speaker[1].hz, 0);
  // Only the loop moves the clock, so the silence comes exactly 250 passes after the tone at 0.
  EXPECT_EQ(t.host.speaker[1].time_ns, 250 * kDelayLoopPassNs);
}

}  // namespace
}  // namespace platform
