// Wakes a host call that blocks (a read of a character device that may never bring anything)
// when the user wants the program to end: a pipe whose read end the blocking call polls beside
// its own descriptor. Wake may be called from any thread and from a signal handler.
#pragma once

namespace platform {

class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  // Async-signal-safe: makes fd() readable (a full pipe is readable already).
  void Wake() const;
  // The descriptor to poll for reading; -1 when no pipe could be made (then nothing wakes).
  int fd() const { return fds_[0]; }
  // Empties the pipe, so that fd() blocks again until the next Wake.
  void Drain() const;

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace platform
