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
// Keys. Ctrl+Break (Ctrl+Pause) is the console's Ctrl-Break key, noted and acted on at the next
// console write or at the end; Ctrl+C is DOS's Ctrl-C break request ("^C", and the end at once);
// Esc and the close button quit at once without the echo; Alt+Enter and F11 toggle fullscreen;
// F9 the CRT look. A window that another client destroys, or a lost connection to the X server,
// ends the run at once as a quit, with one line on standard error (x_connection.h). The mouse
// pointer hides once it has rested for 2 s; the title says when the run is paused, and for 2 s
// where a screenshot went. At the end the window keeps the screen the program left, its cursor
// blinking, for the settings' hold (WindowLoop::Hold).
//
// The picture. 320 x 200 and 720 x 400 both fill a 4:3 picture, letterboxed in the window:
// the frame is first scaled up by whole factors, nearest neighbour (so pixels stay sharp), to
// at least the picture's size, then smoothly down to it. In the CRT look (settings.look, F9) the
// picture is the look's shader's instead (host/common/crt_look.h, window.h).
#pragma once

#include "host/common/font.h"
#include "host/common/geometry.h"
#include "host/live/host_select.h"
#include "platform/machine.h"

namespace host {

// Runs the intro in a window, with `font` for the text screen. SDL's video subsystem must be
// initialised on this thread; the window and the audio are shut down when this returns the
// intro's exit status.
int RunWindowHost(const HostSettings& settings, const platform::MachineConfig& config,
                  const Font& font);

}  // namespace host
