#include "host/live/window/x_connection.h"

#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "host/common/fatal_signals.h"
#include "platform/machine.h"

namespace host {

namespace {

std::atomic<platform::Machine*> watched_machine{nullptr};
std::atomic<bool> lost{false};
std::mutex reason_mutex;
std::string reason;  // guarded by reason_mutex

void Lose(const std::string& why) {
  if (lost.exchange(true)) return;
  {
    std::lock_guard lock(reason_mutex);
    reason = why;
  }
  if (platform::Machine* machine = watched_machine.load()) machine->RequestTerminate();
}

// Every X error of the window's connection: its window was destroyed under it, or the server
// refused a request on it. Xlib's own handler would end the process; this one returns.
int OnXError(Display* display, XErrorEvent* event) {
  char text[128] = "";
  XGetErrorText(display, event->error_code, text, sizeof text);
  // A BadWindow, or a BadDrawable from a draw that raced the news of it, is the window destroyed
  // by another client; anything else, a request refused.
  if (event->error_code == BadWindow || event->error_code == BadDrawable) {
    Lose("the window was closed from outside (by another program)");
  } else {
    Lose(std::string("the X server refused a request on the window (") + text + ")");
  }
  return 0;
}

void StayAlive(Display* /*display*/, void* /*user_data*/) {}

// The connection to the server is gone. Xlib calls the display's exit handler next, which ends
// the process in exit(), whose handlers then wait for locks other threads hold; and Xlib calls
// made on a dead display may spin for ever (a large property half sent). So the run ends here,
// as a lost connection's quit would, without going back into Xlib: one line, the terminal as it
// was, 255. (SDL has a second connection of its own, for its event wake-ups; the same holds.)
int OnXIoError(Display* /*display*/) {
  static const char kLine[] =
      "vorintro: the connection to the X server was lost; the intro was ended\n";
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  UndoBeforeAbruptEnd();
  ::_exit(255);
}

}  // namespace

void WatchXConnection(platform::Machine& machine) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  lost.store(false);
  watched_machine.store(&machine);
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIoError);
}

void RetargetXConnection(platform::Machine& machine) {
  platform::Machine* watched = watched_machine.load();
  while (watched != nullptr && !watched_machine.compare_exchange_weak(watched, &machine)) {
  }
}

void KeepAliveWithoutX(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  XSetIOErrorExitHandler(info.info.x11.display, StayAlive, nullptr);
}

std::vector<SDL_Keycode> KeysHeldDown(SDL_Window* window) {
  std::vector<SDL_Keycode> held;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || XConnectionLost() || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return held;
  }
  Display* display = info.info.x11.display;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  for (int code = 8; code < 256; ++code) {
    if ((keys[code / 8] & (1 << (code % 8))) == 0) continue;
    KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0);
    if (sym >= 0x20 && sym < 0x7F) {  // Latin letters and signs: SDL's key codes are the same
      held.push_back(static_cast<SDL_Keycode>(sym >= 'A' && sym <= 'Z' ? sym - 'A' + 'a' : sym));
    } else if (sym >= XK_F1 && sym <= XK_F12) {
      held.push_back(static_cast<SDL_Keycode>(SDLK_F1 + static_cast<SDL_Keycode>(sym - XK_F1)));
    } else if (sym == XK_Escape) {
      held.push_back(SDLK_ESCAPE);
    } else if (sym == XK_Return) {
      held.push_back(SDLK_RETURN);
    } else if (sym == XK_KP_Enter) {
      held.push_back(SDLK_KP_ENTER);
    } else if (sym == XK_Pause || sym == XK_Break) {
      held.push_back(SDLK_PAUSE);
    }
  }
  return held;
}

void StopWatchingXConnection() {
  watched_machine.store(nullptr);
}

bool XConnectionLost() {
  return lost.load();
}

std::string XConnectionLossReason() {
  std::lock_guard lock(reason_mutex);
  return reason;
}

}  // namespace host
