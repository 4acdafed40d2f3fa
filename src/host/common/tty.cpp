#include "host/common/tty.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "host/common/write_all.h"
#include "platform/machine.h"

namespace host {

namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<platform::Machine*> signalled_machine{nullptr};
std::atomic<bool> signal_received{false};
// What each kind of signal asked for. Each is set before the handler looks for its machine, so
// a Retarget and then a look at these miss none (both sequentially consistent).
std::atomic<bool> ctrl_c_received{false}, quit_received{false};

// A signal that came while no machine ran (CatchRunSignals), for the next bridge.
std::atomic<int> pending_signal{0};

// Where signalled_machine points while a bridge holds the signals (Hold): none is delivered,
// and none kept for the next bridge either; the host hands them on from Received().
char held_tag;
platform::Machine* const kHeld = reinterpret_cast<platform::Machine*>(&held_tag);

void Deliver(platform::Machine& machine, int signal_number) {
  if (signal_number == SIGINT) {
    machine.PressCtrlC();
  } else {
    machine.RequestTerminate();
  }
}

void NoteReceived(int signal_number) {
  (signal_number == SIGINT ? ctrl_c_received : quit_received).store(true);
  signal_received.store(true);
}

extern "C" void OnSignal(int signal_number) {
  NoteReceived(signal_number);
  platform::Machine* machine = signalled_machine.load();
  if (machine == kHeld) return;
  if (machine == nullptr) {
    int none = 0;
    pending_signal.compare_exchange_strong(none, signal_number);
    return;
  }
  Deliver(*machine, signal_number);
}

}  // namespace

TtyOutput::TtyOutput() {
  console_fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  owns_console_fd_ = console_fd_ >= 0;
  if (!owns_console_fd_) console_fd_ = STDERR_FILENO;
}

TtyOutput::~TtyOutput() {
  if (owns_console_fd_) ::close(console_fd_);
}

void TtyOutput::WriteConsole(std::string_view utf8) {
  // A closed or full output loses the text; the run goes on.
  WriteAll(console_fd_, utf8.data(), utf8.size());
}

void TtyOutput::WriteStandardOutput(char byte) {
  WriteAll(STDOUT_FILENO, &byte, 1);
}

SignalBridge::SignalBridge(platform::Machine& machine) {
  static_assert(std::atomic<bool>::is_always_lock_free);
  static_assert(std::atomic<platform::Machine*>::is_always_lock_free);
  signal_received.store(false);
  ctrl_c_received.store(false);
  quit_received.store(false);
  signalled_machine.store(&machine);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous_[i]);
  if (int pending = pending_signal.exchange(0); pending != 0) {
    NoteReceived(pending);
    Deliver(machine, pending);
  }
}

void CatchRunSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : kSignals) sigaction(signal_number, &action, nullptr);
}

SignalBridge::~SignalBridge() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  signalled_machine.store(nullptr);
}

bool SignalBridge::AnyReceived() {
  return signal_received.load();
}

SignalBridge::Requests SignalBridge::Received() {
  return {.ctrl_c = ctrl_c_received.load(), .quit = quit_received.load()};
}

void SignalBridge::Retarget(platform::Machine& machine) {
  signalled_machine.store(&machine);
}

void SignalBridge::Hold() {
  signalled_machine.store(kHeld);
}

TtyEchoGuard::TtyEchoGuard() {
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
  struct termios quiet = saved_;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  changed_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
  if (changed_) fatal_guard_ = FatalSignalTerminal(STDIN_FILENO, saved_, "");
}

TtyEchoGuard::~TtyEchoGuard() {
  if (changed_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}
}  // namespace host
