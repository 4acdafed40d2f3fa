// What the window host does when the X server takes its window away. Left to Xlib, a window
// destroyed by another client ends the process with status 1 and Xlib's text about a BadWindow,
// and a lost connection to the server (the server ended, the client was killed with xkill) with
// status 1 as well. Watched, a destroyed window makes the operating system's break request
// instead: the intro ends at once with 255 through its exit steps, the host says so in one line
// on standard error, and the window is not drawn on again. A lost connection cannot be returned
// from into Xlib (its exit handler is taken before the error handler runs, and calls on the dead
// display may spin): the process ends there, with the same one line, the terminal as it was, 255.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

namespace platform {
class Machine;
}

namespace host {

// Takes over Xlib's error handling when SDL's video runs on X11 (else does nothing), for the
// rest of the process: an error or the loss of the connection asks `machine` to end. Called
// before the window is made, so that no moment of the window is left to Xlib's handlers; then
// KeepAliveWithoutX with the window as soon as it exists (Window::Create), whose display a lost
// connection must then not end the process for. One machine at a time; StopWatchingXConnection
// before `machine` goes.
void WatchXConnection(platform::Machine& machine);
// From now on a loss asks `machine` to end instead of the one watched (a run replayed on a fresh
// machine); nothing when the connection is not watched. The one before must stay until then.
void RetargetXConnection(platform::Machine& machine);
void KeepAliveWithoutX(SDL_Window* window);
void StopWatchingXConnection();

// The keys held down on the keyboard at this moment, as far as the window's keys go (Esc, the
// letters, Enter, Pause, the F keys), where SDL's video runs on X11; else none. SDL does not
// know of a key pressed before its window had the focus, and takes the key's autorepeat for a
// first press.
std::vector<SDL_Keycode> KeysHeldDown(SDL_Window* window);

// Whether the window was lost, and the line that says why (without "vorintro: ").
bool XConnectionLost();
std::string XConnectionLossReason();

}  // namespace host
