// Running a helper program (ffmpeg) as a child process, with an argument vector and no shell.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The full path of `program` found on PATH (an executable regular file), or empty.
std::optional<std::string> FindOnPath(const std::string& program);

// How a child ended.
struct ChildEnd {
  int status = -1;         // its exit status; -1 when it did not exit
  int signal = 0;          // the signal that ended it, or 0
  bool abandoned = false;  // the wait was given up (GiveUpRule) and the child ended by us
  bool ok() const { return status == 0; }
  // "exit status 1", "killed by signal 9 (Killed)", "given up".
  std::string Describe() const;
};

// Asked every few tens of milliseconds while a wait on the child goes on (a write to its full
// pipe, a wait for its end), with how long the child has made no progress (taken no input and
// used no processor time): true ends the wait, and the child with its whole process group.
using GiveUpRule = std::function<bool(std::chrono::milliseconds idle)>;

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // ends the child (if Wait was not called) and reaps it
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (looked up on PATH) with `argv`, in a process group of its own, so that a
  // terminal's Ctrl+C reaches only this program, whose SIGINT has its own meaning. With
  // `pipe_stdin`, its standard input is a pipe this object writes; otherwise /dev/null. Its
  // standard output is /dev/null; standard error is shared, so its own messages reach the user.
  // False, with the reason, on failure.
  bool Start(const std::vector<std::string>& argv, bool pipe_stdin, std::string* error,
             GiveUpRule give_up = {});
  // Writes all of `data` to the child's standard input. False when the child has gone or the
  // wait was given up.
  bool Write(const void* data, std::size_t size);
  // Closes the child's standard input and waits for it to end.
  ChildEnd Wait();
  // Ends the child and its group at once (SIGKILL) and reaps it, for a result no one will
  // take: it gets no end of input to finish its file on, and so says nothing.
  void Kill();

 private:
  bool GiveUp(std::chrono::steady_clock::time_point last_progress);
  long CpuTicks() const;
  void Reap(bool abandoned);
  // After waitpid has reaped the child with `status`: its group forgotten, its pidfd closed,
  // how it ended noted.
  void Reaped(int status);

  pid_t pid_ = -1;
  int pid_fd_ = -1;  // a pidfd to wait on, where the kernel has them
  int stdin_fd_ = -1;
  GiveUpRule give_up_;
  long cpu_ticks_ = -1;  // at the last look, and when it last grew (one waiting thread at a time)
  std::chrono::steady_clock::time_point busy_at_;
  ChildEnd end_;
};

}  // namespace host
