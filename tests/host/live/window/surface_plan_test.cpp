// What the window sends to its surface at a present, drawing without a graphics processor.
#include "host/live/window/surface_plan.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Checks PlanSurfacePresent as a table of flags in and plan out, with no window or surface needed.
// Drawing and sending are decided apart: an exposed window with a new picture draws only its
// changed rows, yet sends the whole.
TEST(SurfacePlan, SendsNothingSomeRowsOrTheWholePictureByWhatChanged) {
  using enum SurfaceUpdate;
  struct Case {
    const char* what;
    // Filled in that order, {false, false, true, true, false} is a changed picture that is not
    // direct, so it must be drawn and sent whole.
    SurfaceChanges changes;  // resized, exposed, picture, changed, direct
    SurfacePlan expected;    // clear, draw, all_rows, update
  };
  const Case cases[] = {
      {"nothing changed", {false, false, true, false, true}, {false, false, false, kNothing}},
      {"a new picture: its changed rows",
       {false, false, true, true, true},
       {false, true, false, kRows}},
      {"a new picture, converted: whole",
       {false, false, true, true, false},
       {false, true, true, kWhole}},
      {"a new surface: cleared, drawn whole",
       {true, false, true, false, true},
       {true, true, true, kWhole}},
      {"a new surface before any frame: cleared",
       {true, false, false, false, true},
       {true, false, false, kWhole}},
      {"exposed: the same picture sent again",
       {false, true, true, false, true},
       {false, false, false, kWhole}},
      {"exposed with a new picture", {false, true, true, true, true}, {false, true, false, kWhole}},
      {"a new frame but no room for it",
       {false, false, false, true, true},
       {false, false, false, kNothing}},
  };
  for (const Case& c : cases) {
    const SurfacePlan plan = PlanSurfacePresent(c.changes);
    // EXPECT rather than ASSERT, field by field, so one run reports every mismatch with its case.
    EXPECT_EQ(plan.clear, c.expected.clear) << c.what;
    EXPECT_EQ(plan.draw, c.expected.draw) << c.what;
    EXPECT_EQ(plan.all_rows, c.expected.all_rows) << c.what;
    EXPECT_EQ(plan.update, c.expected.update) << c.what;
  }
}

}  // namespace
}  // namespace host
