/*
 * Carries a wake-up as a byte through a pipe that Wake fills and Drain empties.
 */
#include "platform/waker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

Waker::Waker() {
  // Non-blocking ends let Wake return on a full pipe and Drain stop on an empty one.
  if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
}

Waker::~Waker() {
  for (int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

void Waker::Wake() const {
  if (fds_[1] < 0) return;
  int saved = errno;  // a signal handler leaves errno as it found it
  char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(fds_[1], &byte, 1);
  errno = saved;
}

void Waker::Drain() const {
  if (fds_[0] < 0) return;
  char bytes[64];
  while (::read(fds_[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace platform
