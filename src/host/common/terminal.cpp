/*
 * Links a running machine to the user's terminal: text goes out through raw descriptor writes, and
 * signals come in through a handler that turns them into calls on the machine. A handler gets no
 * context of its own, so the bridge hands it the machine through file-level atomics, which leaves
 * room for one live bridge at a time. The output, bridge and echo objects each take something over
 * when made and give it back when destroyed.
 */
#include "host/common/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/machine.h"

namespace host {

namespace {

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed or full output loses the text; the run goes on
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<platform::Machine*> signalled_machine{nullptr};
std::atomic<bool> signal_received{false};

extern "C" void OnSignal(int signal_number) {
  // Noted before the null check, so a signal that finds no machine still shows in AnyReceived.
  signal_received.store(true);
  platform::Machine* machine = signalled_machine.load();
  if (machine == nullptr) return;
  if (signal_number == SIGINT) {
    machine->PressCtrlC();
  } else {
    machine->RequestTerminate();
  }
}

}  // namespace

TerminalOutput::TerminalOutput() {
  console_fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  // Only a descriptor opened here is closed later; standard error, the fallback, belongs to the
  // whole process.
  owns_console_fd_ = console_fd_ >= 0;
  if (!owns_console_fd_) console_fd_ = STDERR_FILENO;
}

TerminalOutput::~TerminalOutput() {
  if (owns_console_fd_) ::close(console_fd_);
}

void TerminalOutput::WriteConsole(std::string_view utf8) {
  WriteAll(console_fd_, utf8.data(), utf8.size());
}

void TerminalOutput::WriteStandardOutput(char byte) {
  WriteAll(STDOUT_FILENO, &byte, 1);
}

SignalBridge::SignalBridge(platform::Machine& machine) {
  // The handler may interrupt any instruction, so its atomics must not hide a lock that the
  // interrupted code could be holding.
  static_assert(std::atomic<bool>::is_always_lock_free);
  static_assert(std::atomic<platform::Machine*>::is_always_lock_free);
  // Flag and machine are set before the handlers go in: the first signal finds its machine, and
  // its note is not wiped.
  signal_received.store(false);
  signalled_machine.store(&machine);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

SignalBridge::~SignalBridge() {
  // The reverse of the constructor's order: the machine is cleared only once the old handlers are
  // back.
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  signalled_machine.store(nullptr);
}

bool SignalBridge::AnyReceived() {
  return signal_received.load();
}

void SignalBridge::Retarget(platform::Machine& machine) {
  signalled_machine.store(&machine);
}

TerminalEchoGuard::TerminalEchoGuard() {
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
  struct termios quiet = saved_;
  // Only the ^X form of control characters goes; ECHO stays as it was, so ordinary typing still
  // shows.
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  changed_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
}

TerminalEchoGuard::~TerminalEchoGuard() {
  if (changed_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

std::int64_t LocalTimeOfDayNs() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  auto fraction = now - std::chrono::system_clock::from_time_t(seconds);
  std::int64_t fraction_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(fraction).count();
  // Guards against a time_t rounded up past now, which would make the fraction negative.
  if (fraction_ns < 0) fraction_ns = 0;
  // 13:05:07.25 gives (13 * 60 + 5) * 60 + 7 = 47107 s, returned as 47,107,250,000,000 ns. A leap
  // second, 60, counts as 59, so the result stays below 24 hours.
  std::int64_t seconds_of_day =
      (local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59);
  return seconds_of_day * 1'000'000'000 + fraction_ns;
}

}  // namespace host
