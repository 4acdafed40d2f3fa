// Runs a program as a person would start it, for tests of the built `vorintro`: in a directory,
// with changes to the environment, either detached from any terminal (its own session, output
// into pipes) or on a pseudo-terminal of a given size; everything it writes is collected.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vorintro_testing {

struct TerminalSize {
  int columns = 80;
  int rows = 24;
};

class ChildProcess {
 public:
  // `environment`: names to set; an empty optional removes the name. `arguments` follow the
  // program's name.
  ChildProcess(const std::string& program, const std::string& directory,
               const std::map<std::string, std::optional<std::string>>& environment,
               std::optional<TerminalSize> terminal = std::nullopt,
               const std::vector<std::string>& arguments = {}) {
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    if (terminal) {
      struct winsize size {};
      size.ws_col = static_cast<unsigned short>(terminal->columns);
      size.ws_row = static_cast<unsigned short>(terminal->rows);
      pid_ = ::forkpty(&terminal_fd_, nullptr, nullptr, &size);
    } else {
      if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return;
      pid_ = ::fork();
    }
    if (pid_ == 0) {
      if (!terminal) {
        ::setsid();  // no controlling terminal: /dev/tty cannot be opened
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
      }
      for (const auto& [name, value] : environment) {
        if (value) {
          ::setenv(name.c_str(), value->c_str(), 1);
        } else {
          ::unsetenv(name.c_str());
        }
      }
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      std::vector<char*> argv = {const_cast<char*>(program.c_str())};
      for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
      }
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    if (terminal) {
      readers_.emplace_back([this] { Drain(terminal_fd_, terminal_output_); });
    } else {
      ::close(out_pipe[1]);
      ::close(err_pipe[1]);
      out_fd_ = out_pipe[0];
      err_fd_ = err_pipe[0];
      readers_.emplace_back([this] { Drain(out_fd_, stdout_); });
      readers_.emplace_back([this] { Drain(err_fd_, stderr_); });
    }
  }

  ~ChildProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      Wait(std::chrono::seconds(10));
    }
    for (std::thread& reader : readers_) {
      if (reader.joinable()) reader.join();
    }
    for (int fd : {out_fd_, err_fd_, terminal_fd_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal_number) {
    if (pid_ > 0 && !exited_) ::kill(pid_, signal_number);
  }

  // The exit status (128 + n for a death by signal n), or empty if it is still running after
  // `timeout`, when it is killed.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exited_) {
      int status = 0;
      pid_t got = ::waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        exited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (got < 0 && errno != EINTR) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A pty's reader ends on EIO once the child is gone; pipes end at their close.
    for (std::thread& reader : readers_) {
      if (reader.joinable()) reader.join();
    }
    return status_;
  }

  // Whether the program has a handler of its own for `signal_number` (the operating system's
  // view, /proc/PID/status), so that a signal now is the program's to act on.
  bool Catches(int signal_number) const {
    if (pid_ <= 0 || exited_) return false;
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (signal_number - 1) & 1) != 0;
    }
    return false;
  }

  // Types `keys` on the pseudo-terminal, as a person at its keyboard would.
  void WriteTerminal(const std::string& keys) {
    if (terminal_fd_ >= 0 && ::write(terminal_fd_, keys.data(), keys.size()) < 0) return;
  }

  // What arrived so far. Safe while the child runs.
  std::string standard_output() { return Copy(stdout_); }
  std::string standard_error() { return Copy(stderr_); }
  std::string terminal_output() { return Copy(terminal_output_); }

  // The pseudo-terminal's line settings, as the program left them.
  std::optional<struct termios> TerminalSettings() const {
    struct termios settings {};
    if (terminal_fd_ < 0 || ::tcgetattr(terminal_fd_, &settings) != 0) return std::nullopt;
    return settings;
  }

 private:
  void Drain(int fd, std::string& into) {
    char buffer[65536];
    while (true) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      std::lock_guard lock(mutex_);
      into.append(buffer, static_cast<std::size_t>(n));
    }
  }
  std::string Copy(const std::string& s) {
    std::lock_guard lock(mutex_);
    return s;
  }

  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
  int out_fd_ = -1, err_fd_ = -1, terminal_fd_ = -1;
  std::mutex mutex_;
  std::string stdout_, stderr_, terminal_output_;
  std::vector<std::thread> readers_;
};

// A program's whole run: its status (-1 when it was still running after the time allowed and
// was killed), and what it wrote.
struct FinishedRun {
  int status = -1;
  std::string out, err;
};

// Runs `program` with `arguments` in `directory`, detached from any terminal (its own session),
// with the "NAME=VALUE" `settings` added to its environment, to its end.
inline FinishedRun RunToEnd(const std::string& program, const std::string& directory,
                            const std::vector<std::string>& arguments,
                            const std::vector<std::string>& settings = {},
                            std::chrono::milliseconds timeout = std::chrono::minutes(3)) {
  std::map<std::string, std::optional<std::string>> environment;
  for (const std::string& setting : settings) {
    const std::size_t equals = setting.find('=');
    environment[setting.substr(0, equals)] =
        equals == std::string::npos ? std::string() : setting.substr(equals + 1);
  }
  ChildProcess child(program, directory, environment, std::nullopt, arguments);
  FinishedRun run;
  run.status = child.Wait(timeout).value_or(-1);
  run.out = child.standard_output();
  run.err = child.standard_error();
  return run;
}

}  // namespace vorintro_testing
