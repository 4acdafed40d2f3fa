#include "platform/crt.h"

#include <gtest/gtest.h>

#include "platform/host.h"
#include "test_machine.h"

namespace platform {
namespace {

TEST(CrtTiming, BothModesRefreshAtAbout70Hz) {
  for (int mode : {kModeText, kModeGraphics}) {
    double hz = 1e9 / FramePeriodNs(CrtTimingForMode(mode));
    EXPECT_NEAR(hz, 70.086, 0.002) << mode;
  }
}

TEST(CrtTiming, RetraceEdgesAreConsistentWithTheBit) {
  CrtTiming crt = CrtTimingForMode(kModeGraphics);
  std::int64_t t = 0;
  bool state = InRetrace(crt, 0);
  EXPECT_FALSE(state);
  for (int i = 0; i < 200; ++i) {
    std::int64_t edge = NextRetraceEdge(crt, t);
    ASSERT_GT(edge, t);
    EXPECT_EQ(InRetrace(crt, edge - 1), state);
    EXPECT_NE(InRetrace(crt, edge), state);
    state = !state;
    t = edge;
  }
  // 100 retraces later: the start of frame 100's retrace, computed from its index.
  EXPECT_EQ(NextRetraceEdge(crt, RetraceStartNs(crt, 99)), RetraceStartNs(crt, 99) + 63'555);
  EXPECT_NEAR(RetraceStartNs(crt, 1) - RetraceStartNs(crt, 0), 14'268'123, 1);  // 449 * 800 dots
  // Frame k's edge comes from k, not from adding rounded periods.
  std::int64_t k = 1'000'000;
  EXPECT_EQ(RetraceStartNs(crt, k),
            static_cast<std::int64_t>(((k * 449 + 412) * 800 * 1'000'000'000.0L) / 25'175'000 + 1));
}

TEST(CrtTiming, RetraceLastsTwoLines) {
  CrtTiming crt = CrtTimingForMode(kModeText);
  std::int64_t start = RetraceStartNs(crt, 3);
  std::int64_t end = NextRetraceEdge(crt, start);
  EXPECT_NEAR(static_cast<double>(end - start), 2 * 900 * 1e9 / 28'322'000, 1.0);
}

using testing::TestMachine;

TEST(RetracePort, ReadsClearBeforeAnyModeAndFollowsTheBeamAfter) {
  TestMachine t;
  EXPECT_EQ(PortIn(0x3DA) & 0x08, 0);
  EXPECT_EQ(PortIn(0x3DA) & 0x08, 0);
  EXPECT_EQ(t.machine.now_ns(), 0);  // no display yet: polling does not move the clock
  Registers regs;
  regs.ax = 0x0013;
  Intr(0x10, regs);
  CrtTiming crt = CrtTimingForMode(kModeGraphics);
  EXPECT_EQ(PortIn(0x3DA) & 0x08, 0);
  EXPECT_EQ(PortIn(0x3DA) & 0x08, 0);
  EXPECT_EQ(PortIn(0x3DA) & 0x08, 0x08);  // the spin skipped to the retrace's start
  EXPECT_EQ(t.machine.now_ns(), RetraceStartNs(crt, 0));
  EXPECT_EQ(PortIn(0x3DA) & 0x08, 0x08);
  EXPECT_EQ(PortIn(0x3DA) & 0x08, 0);  // and to its end
  EXPECT_EQ(t.machine.now_ns(), NextRetraceEdge(crt, RetraceStartNs(crt, 0)));
}

TEST(RetracePort, AWaitBegunDuringARetraceEndsWithThatRetrace) {
  TestMachine t;
  Registers regs;
  regs.ax = 0x0013;
  Intr(0x10, regs);
  CrtTiming crt = CrtTimingForMode(kModeGraphics);
  t.machine.AdvanceTo(RetraceStartNs(crt, 5) + 1000);  // inside retrace 5
  while ((PortIn(0x3DA) & 0x08) == 0) {
  }
  while ((PortIn(0x3DA) & 0x08) != 0) {
  }
  EXPECT_EQ(t.machine.now_ns(), NextRetraceEdge(crt, RetraceStartNs(crt, 5)));
}

TEST(RetracePort, EveryRetraceStartIsShownAsAFrame) {
  TestMachine t;
  Registers regs;
  regs.ax = 0x0003;
  Intr(0x10, regs);
  CrtTiming crt = CrtTimingForMode(kModeText);
  t.machine.AdvanceTo(RetraceStartNs(crt, 9));
  ASSERT_EQ(t.host.frames.size(), 10u);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(t.host.frames[k], RetraceStartNs(crt, k));
}

}  // namespace
}  // namespace platform
