// Running a helper program (ffmpeg) as a child process, with an argument vector and no shell.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace host {

// The full path of `program` found on PATH (an executable regular file), or empty.
std::optional<std::string> FindOnPath(const std::string& program);

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // closes the pipe and waits, if Wait was not called
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (looked up on PATH) with `argv`. With `pipe_stdin`, its standard input is a
  // pipe this object writes; otherwise /dev/null. Its standard output is /dev/null; standard
  // error is shared, so its own messages reach the user. False, with the reason, on failure.
  bool Start(const std::vector<std::string>& argv, bool pipe_stdin, std::string* error);
  // Writes all of `data` to the child's standard input. False when the child has gone.
  bool Write(const void* data, std::size_t size);
  // Closes the child's standard input and waits for it to end: its exit status, or -1 when it
  // was killed by a signal.
  int Wait();
  // Ends the child at once (SIGKILL) and waits for it, for a result no one will take: it gets
  // no end of input to finish its file on, and so says nothing.
  void Kill();

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
};

}  // namespace host
