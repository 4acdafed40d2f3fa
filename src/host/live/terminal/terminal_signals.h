// What the terminal host hears from outside the machine: Ctrl+Z (SIGTSTP), the shell's `fg` or
// `bg` after a stop (SIGCONT) and a change of the terminal's size (SIGWINCH). Each handler
// notes its signal and writes a byte to a pipe; the presenting thread sleeps on that pipe,
// woken by the machine's thread (a new frame, the end) the same way, so it answers a signal at
// once.
//
// Job control, as other full-screen programs do it: on SIGTSTP the presenting thread gives the
// terminal back, then stops the process with SIGTSTP's own default action (StopProcess); on
// SIGCONT it takes the terminal again and redraws everything.
#pragma once

#include <signal.h>

#include <chrono>

namespace host {

class TerminalSignals {
 public:
  // Installs the three handlers (the previous ones come back after). One at a time.
  TerminalSignals();
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // Wakes the Wait in progress, or the next one. Any thread; async-signal-safe.
  void Wake();
  // Sleeps until woken, a signal came, `input` (a descriptor, or -1) has something to read, or
  // `timeout` passed. The presenting thread.
  void Wait(std::chrono::milliseconds timeout, int input = -1);

  // Whether the signal came since the last look.
  bool TakeStop();
  bool TakeContinue();
  bool TakeResize();

  // Stops the whole process as Ctrl+Z does by default; returns once it is continued (at once
  // in an orphaned process group, where there is no shell to continue it).
  void StopProcess();

 private:
  struct sigaction previous_[3];
  int pipe_[2] = {-1, -1};
};

}  // namespace host
