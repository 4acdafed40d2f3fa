/*
 * Turns three signals into flags to be polled and into bytes on a non-blocking pipe that end a
 * poll early. The handler reaches its flags and the pipe's write end through file-level atomics,
 * which the constructor prepares before it installs the handler. Wait only sleeps and empties the
 * pipe; what happened is learnt from the Take functions, each of which clears its flag as it reads
 * it.
 */
#include "host/live/terminal/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace host {

namespace {

// The order matters: the same index picks the flag in `received`, the saved action in `previous_`
// and the flag each Take function reads.
constexpr int kSignals[3] = {SIGTSTP, SIGCONT, SIGWINCH};

// Signal handlers see only these.
std::atomic<int> wake_fd{-1};
std::atomic<bool> received[3];

void NoteSignal(int signal_number) {
  // The write below may change errno under the code that the signal interrupted.
  int saved_errno = errno;
  for (int i = 0; i < 3; ++i) {
    if (kSignals[i] == signal_number) received[i].store(true);
  }
  int fd = wake_fd.load();
  if (fd >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);  // a full pipe is awake already
  }
  errno = saved_errno;
}

}  // namespace

TerminalSignals::TerminalSignals() {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
  wake_fd.store(pipe_[1]);
  for (std::atomic<bool>& flag : received) flag.store(false);
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

TerminalSignals::~TerminalSignals() {
  // The old actions come back before the pipe closes, so a signal arriving later does not write to
  // a closed descriptor.
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  wake_fd.store(-1);
  for (int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void TerminalSignals::Wake() {
  if (pipe_[1] < 0) return;
  char byte = 0;
  [[maybe_unused]] ssize_t n = ::write(pipe_[1], &byte, 1);
}

void TerminalSignals::Wait(std::chrono::milliseconds timeout, int input) {
  if (pipe_[0] < 0) {
    ::usleep(static_cast<useconds_t>(timeout.count()) * 1000);
    return;
  }
  struct pollfd wait[2] = {{pipe_[0], POLLIN, 0}, {input, POLLIN, 0}};
  // A signal may also interrupt poll, which then returns -1 and leaves the handler's byte in the
  // pipe; the next Wait returns at once and drains it.
  if (::poll(wait, input >= 0 ? 2 : 1, static_cast<int>(timeout.count())) <= 0) return;
  if ((wait[0].revents & POLLIN) == 0) return;
  char drain[64];
  // The read end does not block, so the loop stops once the pipe is empty, and several wakes count
  // as one.
  while (::read(pipe_[0], drain, sizeof drain) > 0) {
  }
}

bool TerminalSignals::TakeStop() {
  return received[0].exchange(false);
}
bool TerminalSignals::TakeContinue() {
  return received[1].exchange(false);
}
bool TerminalSignals::TakeResize() {
  return received[2].exchange(false);
}

void TerminalSignals::StopProcess() {
  struct sigaction stop {
  }, ours{};
  // With NoteSignal still installed, the signal sent below would only set the flag again instead
  // of stopping the process.
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
  ::kill(::getpid(), SIGTSTP);  // delivered to this thread before kill returns: stopped here
  sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace host
