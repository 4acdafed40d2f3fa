#include "host/capture/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/common/fatal_signals.h"

extern char** environ;

namespace host {

namespace {

constexpr int kPipeBytes = 1 << 20;

using Clock = std::chrono::steady_clock;

// How often a wait asks its GiveUpRule.
constexpr int kCheckMs = 50;

std::chrono::milliseconds Since(Clock::time_point then) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then);
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

std::string ChildEnd::Describe() const {
  if (abandoned) return "given up";
  if (signal != 0) {
    const char* name = ::strsignal(signal);
    return "killed by signal " + std::to_string(signal) + " (" + (name ? name : "unknown") + ")";
  }
  return "exit status " + std::to_string(status);
}

std::optional<std::string> FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || program.empty()) return std::nullopt;
  std::string folders = path;
  std::size_t at = 0;
  while (at <= folders.size()) {
    std::size_t end = folders.find(':', at);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = end > at ? folders.substr(at, end - at) : std::string(".");
    candidate.append("/").append(program);
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    at = end + 1;
  }
  return std::nullopt;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Kill();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, bool pipe_stdin, std::string* error,
                         GiveUpRule give_up) {
  auto fail = [&](const char* what, int code) {
    if (error != nullptr) *error = std::string(what) + ": " + std::strerror(code);
    return false;
  };
  std::optional<std::string> program = FindOnPath(argv.at(0));
  if (!program) return fail(("cannot find " + argv[0] + " on PATH").c_str(), ENOENT);
  int fds[2] = {-1, -1};
  if (pipe_stdin && ::pipe2(fds, O_CLOEXEC) != 0) return fail("cannot make a pipe", errno);
  // A pipe of a megabyte (the most a user may ask for by default) carries a whole picture in
  // one write, where the default 64 KiB took sixteen wake-ups of each side; a smaller one works,
  // only slower.
  if (pipe_stdin) ::fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipe_stdin) {
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The recorder ignores SIGPIPE and SIGXFSZ for itself; the child gets the defaults back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int code = posix_spawn(&pid_, program->c_str(), &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (pipe_stdin) ::close(fds[0]);
  if (code != 0) {
    pid_ = -1;
    if (pipe_stdin) ::close(fds[1]);
    return fail(("cannot start " + *program).c_str(), code);
  }
  // Our end of the pipe does not block, so that a write that waits can be given up.
  if (pipe_stdin) ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  stdin_fd_ = pipe_stdin ? fds[1] : -1;
  pid_fd_ = OpenPidFd(pid_);
  NoteChildGroup(pid_);
  give_up_ = std::move(give_up);
  cpu_ticks_ = -1;
  busy_at_ = {};
  end_ = {};
  return true;
}

// The processor time the child has used, in clock ticks; -1 when it cannot be read.
long ChildProcess::CpuTicks() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(stat.substr(paren + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {  // fields 14 and 15: utime, stime
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return fields ? utime + stime : -1;
}

// Asks the rule, with progress counted from the later of `last_progress` and the child's last
// use of the processor; when it says so, ends the child.
bool ChildProcess::GiveUp(Clock::time_point last_progress) {
  if (!give_up_) return false;
  long ticks = CpuTicks();
  if (ticks != cpu_ticks_) {
    cpu_ticks_ = ticks;
    busy_at_ = Clock::now();
  }
  if (busy_at_ > last_progress) last_progress = busy_at_;
  if (!give_up_(Since(last_progress))) return false;
  Reap(true);
  return true;
}

bool ChildProcess::Write(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  Clock::time_point progress = Clock::now();
  while (size > 0) {
    if (stdin_fd_ < 0) return false;
    ssize_t n = ::write(stdin_fd_, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
      progress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) return false;
    pollfd p{stdin_fd_, POLLOUT, 0};
    if (::poll(&p, 1, kCheckMs) <= 0 && GiveUp(progress)) return false;
  }
  return true;
}

void ChildProcess::Kill() {
  if (pid_ > 0) Reap(true);
  end_.abandoned = false;
}

void ChildProcess::Reap(bool abandoned) {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  stdin_fd_ = -1;
  if (pid_ <= 0) return;
  if (abandoned) ::kill(-pid_, SIGKILL);  // the group: what the child started goes with it
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  Reaped(status);
  end_.abandoned = abandoned;
}

void ChildProcess::Reaped(int status) {
  ForgetChildGroup(pid_);
  if (pid_fd_ >= 0) ::close(pid_fd_);
  pid_fd_ = -1;
  pid_ = -1;
  end_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  end_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

ChildEnd ChildProcess::Wait() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  stdin_fd_ = -1;
  if (pid_ <= 0) return end_;
  Clock::time_point since = Clock::now();
  while (true) {
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      Reaped(status);
      return end_;
    }
    if (done < 0 && errno != EINTR) {
      Reaped(0);
      end_.status = -1;
      return end_;
    }
    if (pid_fd_ >= 0) {
      pollfd p{pid_fd_, POLLIN, 0};
      ::poll(&p, 1, kCheckMs);
    } else {
      ::poll(nullptr, 0, kCheckMs);
    }
    if (GiveUp(since)) return end_;
  }
}

}  // namespace host
