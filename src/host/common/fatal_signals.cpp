#include "host/common/fatal_signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

constexpr int kFatalSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM,
                                 SIGPROF, SIGXCPU, SIGSTKFLT, SIGPWR,  SIGIO};

// A slot is free (0), being filled or emptied (1), or held (2); the handler reads held ones.
enum : int { kFree = 0, kBusy = 1, kHeld = 2 };

struct PathSlot {
  std::atomic<int> state{kFree};
  FatalSignalTemporary::Kind kind = FatalSignalTemporary::Kind::kFile;
  char path[PATH_MAX] = {};
};
PathSlot path_slots[40];

struct TerminalSlot {
  std::atomic<int> state{kFree};
  int fd = -1;
  struct termios settings {};
  char text[32] = {};
};
TerminalSlot terminal_slots[2];

std::atomic<int> child_groups[4];

template <typename Slot, std::size_t N>
int Take(Slot (&slots)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kBusy)) return static_cast<int>(i);
  }
  return -1;
}

// The files of the folder `fd`, one level, with getdents64 (opendir may allocate).
void RemoveFilesIn(int fd) {
  alignas(8) char buffer[4096];
  while (true) {
    long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) return;
    for (long at = 0; at < n;) {
      struct Entry {
        ino64_t inode;
        off64_t offset;
        unsigned short length;
        unsigned char type;
        char name[1];
      };
      const Entry* entry = reinterpret_cast<const Entry*>(buffer + at);
      if (std::strcmp(entry->name, ".") != 0 && std::strcmp(entry->name, "..") != 0) {
        ::unlinkat(fd, entry->name, 0);
      }
      at += entry->length;
    }
  }
}

std::atomic<int> waiting{0};         // FatalSignalsWait alive
std::atomic<int> waiting_signal{0};  // the signal that came meanwhile

void Undo() {
  for (TerminalSlot& slot : terminal_slots) {
    if (slot.state.load() != kHeld) continue;
    [[maybe_unused]] ssize_t n = ::write(slot.fd, slot.text, std::strlen(slot.text));
    ::tcsetattr(slot.fd, TCSANOW, &slot.settings);
  }
  for (std::atomic<int>& group : child_groups) {
    if (int id = group.load(); id > 0) ::kill(-id, SIGKILL);
  }
  for (PathSlot& slot : path_slots) {
    if (slot.state.load() != kHeld) continue;
    if (slot.kind == FatalSignalTemporary::Kind::kEmptyFolder) {
      continue;  // below, once what it holds is gone
    } else if (slot.kind == FatalSignalTemporary::Kind::kFolder) {
      // Again while other threads still write files into it.
      for (int pass = 0; pass < 8 && ::rmdir(slot.path) != 0 && errno == ENOTEMPTY; ++pass) {
        int fd = ::open(slot.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) break;
        RemoveFilesIn(fd);
        ::close(fd);
      }
    } else {
      ::unlink(slot.path);
    }
  }
  for (PathSlot& slot : path_slots) {
    if (slot.state.load() == kHeld && slot.kind == FatalSignalTemporary::Kind::kEmptyFolder) {
      ::rmdir(slot.path);
    }
  }
}

extern "C" void OnFatalSignal(int signal_number) {
  if (waiting.load() > 0) {
    int none = 0;
    waiting_signal.compare_exchange_strong(none, signal_number);
    // The disposition is the default again: a second one ends the process at once.
    if (waiting.load() > 0) return;
  }
  int saved_errno = errno;
  Undo();
  errno = saved_errno;
  // The disposition is the default again (SA_RESETHAND) and the signal not blocked
  // (SA_NODEFER): this ends the process as the signal's default does.
  ::raise(signal_number);
}

}  // namespace

void UndoBeforeAbruptEnd() {
  Undo();
}

void CatchFatalSignals() {
  static_assert(std::atomic<int>::is_always_lock_free);
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int signal_number : kFatalSignals) {
    struct sigaction previous {};
    // One the program's starter made ignored stays ignored, as a shell's `trap '' SIG` asks.
    if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
      continue;
    sigaction(signal_number, &action, nullptr);
  }
}

FatalSignalsWait::FatalSignalsWait() {
  waiting.fetch_add(1);
}

FatalSignalsWait::~FatalSignalsWait() {
  if (waiting.fetch_sub(1) != 1) return;
  if (int signal_number = waiting_signal.exchange(0); signal_number != 0) {
    // Its handler again, now that nothing waits, to undo what is left and end by it.
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(signal_number, &action, nullptr);
    ::raise(signal_number);
  }
}

void NoteChildGroup(int group) {
  if (group <= 0) return;
  for (std::atomic<int>& slot : child_groups) {
    int none = 0;
    if (slot.compare_exchange_strong(none, group)) return;
  }
}

void ForgetChildGroup(int group) {
  if (group <= 0) return;
  for (std::atomic<int>& slot : child_groups) {
    int expected = group;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

FatalSignalTemporary::FatalSignalTemporary(const std::string& path, Kind kind) {
  if (path.size() >= PATH_MAX) return;
  slot_ = Take(path_slots);
  if (slot_ < 0) return;
  PathSlot& slot = path_slots[slot_];
  slot.kind = kind;
  std::memcpy(slot.path, path.c_str(), path.size() + 1);
  slot.state.store(kHeld);
}

FatalSignalTemporary& FatalSignalTemporary::operator=(FatalSignalTemporary&& other) noexcept {
  if (this != &other) {
    Release();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void FatalSignalTemporary::Release() {
  if (slot_ >= 0) path_slots[slot_].state.store(kFree);
  slot_ = -1;
}

FatalSignalTerminal::FatalSignalTerminal(int fd, const struct termios& settings, const char* text) {
  slot_ = Take(terminal_slots);
  if (slot_ < 0) return;
  TerminalSlot& slot = terminal_slots[slot_];
  slot.fd = fd;
  slot.settings = settings;
  std::strncpy(slot.text, text, sizeof slot.text - 1);
  slot.state.store(kHeld);
}

FatalSignalTerminal& FatalSignalTerminal::operator=(FatalSignalTerminal&& other) noexcept {
  if (this != &other) {
    Release();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void FatalSignalTerminal::Release() {
  if (slot_ >= 0) terminal_slots[slot_].state.store(kFree);
  slot_ = -1;
}

}  // namespace host
