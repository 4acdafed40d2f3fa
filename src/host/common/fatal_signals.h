// What a signal whose default action ends the process (SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM and
// the like, from another program) must undo before the process ends: the terminal's settings
// and screen as the user had them, and the temporaries of outputs not yet finished. The
// handler then ends the process by that same signal, as its default would have (its status,
// its core dump). Handlers run only async-signal-safe code, so what they undo is set out
// beforehand in fixed slots: a path to remove, a terminal's settings to put back, a child to
// end.
#pragma once

#include <termios.h>

#include <string>

namespace host {

// Installs the handlers; once, early in main. The interrupts (SIGINT, SIGTERM, SIGHUP), the
// job-control signals and those the program ignores are not among them.
void CatchFatalSignals();

// What such a signal undoes, for a program about to end at once by other means (_exit from a
// library's callback that may not return). Async-signal-safe.
void UndoBeforeAbruptEnd();

// A temporary that such a signal removes while the slot is held: a file, a folder with the
// files in it, or a folder only when it is empty. Release it once the path has its finished
// name or is removed. Without a free slot it is only not removed.
class FatalSignalTemporary {
 public:
  enum class Kind { kFile, kFolder, kEmptyFolder };
  FatalSignalTemporary() = default;
  FatalSignalTemporary(const std::string& path, Kind kind);
  ~FatalSignalTemporary() { Release(); }
  FatalSignalTemporary(FatalSignalTemporary&& other) noexcept : slot_(other.slot_) {
    other.slot_ = -1;
  }
  FatalSignalTemporary& operator=(FatalSignalTemporary&& other) noexcept;
  FatalSignalTemporary(const FatalSignalTemporary&) = delete;
  FatalSignalTemporary& operator=(const FatalSignalTemporary&) = delete;

  void Release();

 private:
  int slot_ = -1;
};

// The settings of the terminal `fd`, and text to write to it first (leaving the alternate
// screen), that such a signal puts back while the slot is held.
class FatalSignalTerminal {
 public:
  FatalSignalTerminal() = default;
  FatalSignalTerminal(int fd, const struct termios& settings, const char* text);
  ~FatalSignalTerminal() { Release(); }
  FatalSignalTerminal(FatalSignalTerminal&& other) noexcept : slot_(other.slot_) {
    other.slot_ = -1;
  }
  FatalSignalTerminal& operator=(FatalSignalTerminal&& other) noexcept;
  FatalSignalTerminal(const FatalSignalTerminal&) = delete;
  FatalSignalTerminal& operator=(const FatalSignalTerminal&) = delete;

  void Release();

 private:
  int slot_ = -1;
};

// While it lives, such a signal waits: it ends the process when the last of these ends (a
// step that must not stop half way, such as publishing the outputs under their names).
class FatalSignalsWait {
 public:
  FatalSignalsWait();
  ~FatalSignalsWait();
  FatalSignalsWait(const FatalSignalsWait&) = delete;
  FatalSignalsWait& operator=(const FatalSignalsWait&) = delete;
};

// A child's process group that such a signal ends (SIGKILL) while it is noted; 0 or less
// notes nothing. ForgetChildGroup before the child is reaped.
void NoteChildGroup(int group);
void ForgetChildGroup(int group);

}  // namespace host
