/*
 * Checks when repeated polls of one source count as a spin. Each case replays a list of steps on a
 * fresh PollWatch, so no count carries over from one case to the next. A step either polls a
 * source or stands for other work of the program.
 */
#include "platform/poll_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

using Source = PollWatch::Source;

// One poll, or other activity (source kNone), and whether it counts as a spin.
struct Step {
  // For kNone the other two fields are not looked at.
  Source source;
  std::uint32_t value;
  bool spinning;
};

TEST(PollWatch, ASpinIsTheSecondRepeatWithNothingBetween) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"third equal read spins, and so on",
       {{Source::kTicks, 7, false},
        {Source::kTicks, 7, false},
        {Source::kTicks, 7, true},
        {Source::kTicks, 7, true}}},
      {"a new value starts over",
       {{Source::kTicks, 7, false},
        {Source::kTicks, 7, false},
        {Source::kTicks, 8, false},
        {Source::kTicks, 8, false},
        {Source::kTicks, 8, true}}},
      {"other activity starts over",
       {{Source::kRetrace, 0, false},
        {Source::kRetrace, 0, false},
        {Source::kNone, 0, false},
        {Source::kRetrace, 0, false},
        {Source::kRetrace, 0, false},
        {Source::kRetrace, 0, true}}},
      {"the other source starts over",
       {{Source::kRetrace, 8, false},
        {Source::kRetrace, 8, false},
        {Source::kTicks, 8, false},
        {Source::kRetrace, 8, false},
        {Source::kRetrace, 8, false}}},
  };
  for (const Case& c : cases) {
    PollWatch watch;
    int i = 0;
    for (const Step& step : c.steps) {
      if (step.source == Source::kNone) {
        watch.OtherActivity();
      } else {
        // Spinning judges a poll against those already recorded, so it is asked before Saw adds
        // this one: with 7, 7, 7 two are on record when the third is asked about, and that is the
        // first true answer.
        EXPECT_EQ(watch.Spinning(step.source, step.value), step.spinning)
            << c.name << ", poll " << i;
        watch.Saw(step.source, step.value);
      }
      ++i;
    }
  }
}

}  // namespace
}  // namespace platform
