// The user's tty: where the console's text for the user's terminal and the program's standard
// output go, the signals that stand for the keyboard's Ctrl-Break and the operating system's
// break request, and the terminal's echo of ^C. (The terminal host, live/terminal/, is another
// thing: the intro's screen drawn in a terminal.)
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>
#include <string_view>

#include "host/common/fatal_signals.h"

namespace platform {
class Machine;
}

namespace host {

// Console text goes to the controlling terminal (/dev/tty), or to standard error when there is
// none; it never goes to standard output, which carries only the program's own output, one
// byte per write as DOS wrote it.
class TtyOutput {
 public:
  TtyOutput();
  ~TtyOutput();
  TtyOutput(const TtyOutput&) = delete;
  TtyOutput& operator=(const TtyOutput&) = delete;

  void WriteConsole(std::string_view utf8);
  void WriteStandardOutput(char byte);

 private:
  int console_fd_;
  bool owns_console_fd_;
};

// While it lives, SIGINT (a terminal's Ctrl+C) makes the operating system's Ctrl-C break
// request on `machine`, with DOS's "^C" echo, and SIGTERM and SIGHUP make it without the echo
// (a quit); the previous handlers come back after. One at a time.
class SignalBridge {
 public:
  explicit SignalBridge(platform::Machine& machine);
  ~SignalBridge();
  SignalBridge(const SignalBridge&) = delete;
  SignalBridge& operator=(const SignalBridge&) = delete;

  // Whether any of the three signals arrived.
  static bool AnyReceived();
  // The break requests the signals made since the bridge was made, whichever machine they
  // reached, if any. Any thread.
  struct Requests {
    bool ctrl_c = false;  // SIGINT
    bool quit = false;    // SIGTERM, SIGHUP
  };
  static Requests Received();
  // Bridges the signals to `machine` from now on, in place of the machine before it (a host that
  // replays the run on a fresh machine). That one must stay until the signals could not be
  // reaching it any more: until the next Retarget, say. A signal that reached the one before
  // (or none, while held) after it stopped looking is in Received() when read after this.
  static void Retarget(platform::Machine& machine);
  // Bridges the signals to no machine until the next Retarget: they are only noted, in
  // Received(), for the host to hand on to the machine it retargets to.
  static void Hold();

 private:
  struct sigaction previous_[3];
};

// While it lives, the terminal on standard input does not echo control characters, so a
// Ctrl-C shows only the "^C" the program itself writes. Does nothing when standard input is
// not a terminal.
class TtyEchoGuard {
 public:
  TtyEchoGuard();
  ~TtyEchoGuard();
  TtyEchoGuard(const TtyEchoGuard&) = delete;
  TtyEchoGuard& operator=(const TtyEchoGuard&) = delete;

 private:
  bool changed_ = false;
  struct termios saved_ {};
  FatalSignalTerminal fatal_guard_;
};

// For the whole life of a program that runs the intro once: SIGINT, SIGTERM and SIGHUP that
// come before the run are kept for it (the next SignalBridge makes its request at once), and
// those after it (a storm of them while the host closes) are only noted; none ends the
// process by its default action. The SignalBridge has them during the run.
void CatchRunSignals();

}  // namespace host
