// The terminal host at the edges of a run: the keys that end it, and the lines the program's last
// text screen leaves on the terminal's main screen afterwards, as a DOS program's last screen
// stayed on the monitor (so that "^C" stands where the shell's prompt follows).
#pragma once

#include <string>

#include "platform/host.h"

namespace platform {
class Machine;
}

namespace host {

// The keyboard of the controlling terminal, read without waiting. Esc quits (the operating
// system's break request without an echo); the byte of Ctrl+C, where the terminal sends it
// instead of SIGINT, is the Ctrl-C break request. Nothing is read before the picture has made
// the terminal pass keys on one by one (non-canonical input), nor while the run is a job in the
// terminal's background.
class TerminalKeys {
 public:
  TerminalKeys();
  ~TerminalKeys();
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  // Hands what was typed since the last call to `machine`. An Esc alone in a read is the key;
  // one that starts a longer read is a key's escape sequence (an arrow, a function key).
  void Read(platform::Machine& machine);

 private:
  int fd_;
};

// The rows of a text-mode frame from its first row with something on it to its last, as UTF-8
// without colours, their trailing blanks dropped, one line each (blank rows between them kept, so
// the screen's spacing stays); empty for a blank frame or one in another mode.
std::string FinalScreenLines(const platform::Frame& frame);

}  // namespace host
