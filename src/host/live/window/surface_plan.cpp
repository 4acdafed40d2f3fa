/*
 * Works out, from flags alone and keeping no state, what PresentOnSurface clears, draws and sends.
 */
#include "host/live/window/surface_plan.h"

namespace host {

SurfacePlan PlanSurfacePresent(const SurfaceChanges& changes) {
  SurfacePlan plan;
  plan.clear = changes.resized;
  plan.draw = changes.picture && (changes.changed || changes.resized);
  plan.all_rows = plan.draw && (changes.resized || !changes.direct);
  // Exposure alone resends the surface without drawing; kRows is left for a direct draw, unexposed
  // and at unchanged size.
  if (changes.resized || changes.exposed || (plan.draw && !changes.direct)) {
    plan.update = SurfaceUpdate::kWhole;
  } else if (plan.draw) {
    plan.update = SurfaceUpdate::kRows;
  }
  return plan;
}

}  // namespace host
