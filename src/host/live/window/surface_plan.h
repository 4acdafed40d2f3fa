// What the window does with its surface at a present, when it draws without a graphics
// processor (Window::PresentOnSurface): a plan from what changed, and nothing of SDL.
#pragma once

namespace host {

// What changed since the last present.
struct SurfaceChanges {
  bool resized = false;  // the surface is a new one of another size
  bool exposed = false;  // the window system lost what it showed
  bool picture = false;  // there is a picture to draw (a frame, and room for it)
  bool changed = false;  // the picture is not drawn yet (new, or at a new scale)
  bool direct = false;   // the surface takes 32-bit RGB as the scaler writes it
};

// What goes to the window after drawing.
enum class SurfaceUpdate {
  kNothing,  // the window shows what it showed
  kRows,     // the rows the scaler drew anew (none: nothing)
  kWhole,    // the whole surface
};

struct SurfacePlan {
  bool clear = false;     // fill the surface black first
  bool draw = false;      // scale the picture onto the surface
  bool all_rows = false;  // draw every row, not only those that changed
  SurfaceUpdate update = SurfaceUpdate::kNothing;
};

// A new surface is cleared and drawn whole; a new picture is drawn, row by row where the
// surface takes the scaler's pixels and through a conversion, whole, where it does not; a
// surface whose window lost it goes whole.
SurfacePlan PlanSurfacePresent(const SurfaceChanges& changes);

}  // namespace host
