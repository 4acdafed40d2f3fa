/*
 * Checks the retrace timing of both video modes against figures worked out from dot clocks and
 * line counts. Edges must alternate with the retrace bit and must not drift over many frames.
 */
#include "platform/crt.h"

#include <gtest/gtest.h>

#include "platform/host.h"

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
    // The next edge is strictly later than t, so feeding each edge back in walks through 200
    // edges, or 100 retraces.
    std::int64_t edge = NextRetraceEdge(crt, t);
    ASSERT_GT(edge, t);
    EXPECT_EQ(InRetrace(crt, edge - 1), state);
    EXPECT_NE(InRetrace(crt, edge), state);
    state = !state;
    t = edge;
  }
  // 100 retraces later: the start of frame 100's retrace, computed from its index.
  EXPECT_EQ(NextRetraceEdge(crt, RetraceStartNs(crt, 99)), RetraceStartNs(crt, 99) + 63'555);
  EXPECT_NEAR(static_cast<double>(RetraceStartNs(crt, 1) - RetraceStartNs(crt, 0)), 14'268'123,
              1);  // 449 * 800 dots
  // Frame k's edge comes from k, not from adding rounded periods.
  std::int64_t k = 1'000'000;
  // The product is about 3.6e20, too large for 64-bit integers, hence the long double. Truncating
  // and adding 1 rounds the edge up.
  EXPECT_EQ(RetraceStartNs(crt, k),
            static_cast<std::int64_t>(((k * 449 + 412) * 800 * 1'000'000'000.0L) / 25'175'000 + 1));
}

TEST(CrtTiming, RetraceLastsTwoLines) {
  CrtTiming crt = CrtTimingForMode(kModeText);
  std::int64_t start = RetraceStartNs(crt, 3);
  // At its start the retrace already counts as on, so the next edge is its end.
  std::int64_t end = NextRetraceEdge(crt, start);
  EXPECT_NEAR(static_cast<double>(end - start), 2 * 900 * 1e9 / 28'322'000, 1.0);
}

}  // namespace
}  // namespace platform
