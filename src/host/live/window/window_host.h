// The window host: the intro on screen and through the speaker, at the VGA's own pace.
//
// Threads. The machine runs the intro on a thread of its own, paced by the real-time pacer;
// its callbacks copy each frame into a slot behind a mutex, feed the speaker stream and wake
// the window's thread with an SDL event. The window's thread (the caller's, which owns SDL's
// video) opens the window at the first mode switch, handles input, and presents the newest
// frame when it differs from the one shown: at the display's vertical sync where the renderer
// has one, else at most once per refresh period on a timer. The emulation never waits for
// the window. SDL's audio thread pulls samples from the speaker stream.
//
// The picture. 320 x 200 and 720 x 400 both fill a 4:3 picture, letterboxed in the window:
// the frame is first scaled up by whole factors, nearest neighbour (so pixels stay sharp), to
// at least the picture's size, then smoothly down to it.
#pragma once

#include "host/common/font.h"
#include "host/live/host_select.h"
#include "platform/machine.h"

namespace host {

struct PixelSize {
  int width = 0;
  int height = 0;
};

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The window's first size: `scale` times 320 x 240, at the largest whole scale up to that which
// fits `usable` (the display's usable area, less room for a title bar); on a screen too small
// even for scale 1, the largest 4:3 size that fits. A `usable` of 0 x 0 (unknown) fits all.
PixelSize StartingWindowSize(int scale, PixelSize usable);

// The largest 4:3 picture inside `output`, centred (letterboxed or pillarboxed).
PixelRect LetterboxRect(PixelSize output);

// The whole-factor prescale of a `source` image for a `picture`: each side the source's times
// the smallest whole number that reaches the picture's side (at least 1).
PixelSize PrescaleSize(PixelSize source, PixelSize picture);

// Runs the intro in a window, with `font` for the text screen. SDL's video subsystem must be
// initialised on this thread; the window and the audio are shut down when this returns the
// intro's exit status.
int RunWindowHost(const HostSettings& settings, const platform::MachineConfig& config,
                  const Font& font);

}  // namespace host
