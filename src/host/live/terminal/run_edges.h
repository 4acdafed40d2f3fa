// The terminal host at the edges of a run: the keys that end it, and the lines the program's last
// text screen leaves on the terminal's main screen afterwards, as a DOS program's last screen
// stayed on the monitor (so that "^C" stands where the shell's prompt follows).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "host/common/player_actions.h"
#include "platform/host.h"

namespace host {

class SeekableIntro;

// The keyboard of the controlling terminal, read without waiting. Esc quits (the operating
// system's break request without an echo); the byte of Ctrl+C, where the terminal sends it
// instead of SIGINT, is the Ctrl-C break request; the player's keys (player_actions.h) are
// handed back. Nothing is read before the picture has made
// the terminal pass keys on one by one (non-canonical input), nor while the run is a job in the
// terminal's background.
class TerminalKeys {
 public:
  // How long a key's escape sequence cut off at the end of what came may wait for its rest: an
  // ESC that nothing follows within it is the Esc key.
  static constexpr std::chrono::milliseconds kEscapeWait{100};

  TerminalKeys();
  ~TerminalKeys();
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  struct Typed {
    std::vector<PlayerAction> actions;  // the player's keys, in order
    bool ends = false;                  // Esc or Ctrl+C: the run is to end
  };
  // Hands the keys that end the run, typed since the last call, to `intro`, and gives back
  // what else was typed: everything the terminal has sent, read to the end, and what a read
  // before left cut off. An Esc alone is the key once kEscapeWait has passed with nothing after
  // it; one that more bytes follow starts a key's escape sequence (an arrow, a function key).
  Typed Read(SeekableIntro& intro);
  // The terminal to wait on for keys, or -1 while Read would not read it (no terminal, or the
  // run is a job in the background).
  int WaitableFd() const;
  // How long the caller may wait, at most `idle`, before Read has to look again: less while an
  // escape sequence waits for its rest.
  std::chrono::milliseconds WaitAtMost(std::chrono::milliseconds idle) const;

 private:
  int fd_;
  std::string cut_off_;                            // the start of a key, for the next read
  std::chrono::steady_clock::time_point came_at_;  // when the last bytes came
};

// The rows of a text-mode frame from its first row with something on it to its last, as UTF-8
// without colours, their trailing blanks dropped, one line each (blank rows between them kept, so
// the screen's spacing stays); empty for a blank frame or one in another mode.
std::string FinalScreenLines(const platform::Frame& frame);

}  // namespace host
