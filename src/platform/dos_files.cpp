#include "platform/dos_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos_errors.h"
#include "platform/dos_names.h"

namespace platform {

namespace {
void Fail(Registers& regs, int error) {
  regs.ax = static_cast<std::uint16_t>(error);
  regs.flags |= Registers::kCarryFlag;
}

// DOS tells a missing directory (path not found) from a missing file (file not found).
bool ParentExists(int folder_fd, const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  struct stat st {};
  return ::fstatat(folder_fd, path.substr(0, slash + 1).c_str(), &st, 0) == 0 &&
         S_ISDIR(st.st_mode);
}

void Succeed(Registers& regs, std::uint16_t ax) {
  regs.ax = ax;
  regs.flags &= static_cast<std::uint16_t>(~Registers::kCarryFlag);
}

// A regular file or a character device: what DOS opens as a file.
bool Openable(mode_t mode) {
  return S_ISREG(mode) || S_ISCHR(mode);
}
}  // namespace

DosFiles::DosFiles(TraceSink trace, const std::string& folder)
    : trace_(trace),
      folder_fd_(folder.empty() ? AT_FDCWD
                                : ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

DosFiles::~DosFiles() {
  for (auto& [handle, fd] : handles_) ::close(fd);
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

void DosFiles::Open(Registers& regs, std::int64_t now_ns) {
  const char* name = static_cast<const char*>(regs.ds_dx);
  int access = regs.al() & 0x07;
  int error = 0;
  int fd = -1;
  struct stat st {};
  // The host file may be spelt in any case (dos_names.h).
  std::string path = name != nullptr ? HostSpelling(folder_fd_, name) : std::string();
  if (name == nullptr || folder_fd_ == -1) {
    error = kDosPathNotFound;
  } else if (::fstatat(folder_fd_, path.c_str(), &st, 0) != 0) {
    error = DosErrorFromErrno(errno, DosOp::kOpen);
    if (error == kDosFileNotFound && !ParentExists(folder_fd_, path)) error = kDosPathNotFound;
  } else if (!Openable(st.st_mode)) {
    error = kDosAccessDenied;  // a directory, FIFO or socket never opens as a file
  } else if (access != 0 && (st.st_mode & 0222) == 0) {
    error = kDosAccessDenied;  // read-only, also for a superuser whose open would succeed
  } else {
    // Without blocking: a device may wait in its open (a modem line) and in its reads, which
    // Read waits for itself. The name may have become something else since the stat.
    int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    fd = ::openat(folder_fd_, path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // The read-only attribute is the file's own (its permission bits, above), not who runs the
    // program: a file that this user may not write, or one on a read-only mount, such as an
    // installed program's data, is an ordinary file to DOS and opens for reading and writing.
    // The host side stays read-only; these services offer no write, so nothing is lost.
    if (fd < 0 && access == 2 && (errno == EACCES || errno == EROFS)) {
      fd = ::openat(folder_fd_, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
    struct stat opened {};
    if (fd < 0) {
      error = DosErrorFromErrno(errno, DosOp::kOpen);
    } else if (::fstat(fd, &opened) != 0 || !Openable(opened.st_mode)) {
      ::close(fd);
      fd = -1;
      error = kDosAccessDenied;
    }
  }
  if (error == 0 && handles_.size() >= 15) {  // FILES=20 less the five standard handles
    ::close(fd);
    error = kDosTooManyOpenFiles;
  }
  std::string dos_name = DosUpperCase(name != nullptr ? name : "");  // as DOS keeps it
  TraceEvent event = TraceEvent::Of(TraceKind::kOpen).WithText(dos_name);
  event.access = access;
  event.error = error;
  trace_.Emit(event, now_ns);
  if (error != 0) return Fail(regs, error);
  std::uint16_t handle = next_handle_;
  while (handles_.count(handle) != 0) ++handle;
  next_handle_ = static_cast<std::uint16_t>(handle + 1);
  handles_[handle] = fd;
  Succeed(regs, handle);
}

bool DosFiles::Read(Registers& regs, std::int64_t now_ns, const Waker* waker,
                    const std::function<bool()>& stop_wanted) {
  auto it = handles_.find(regs.bx);
  std::size_t want = regs.cx;
  std::size_t got = 0;
  int error = 0;
  if (it == handles_.end()) {
    error = kDosInvalidHandle;
  } else {
    auto* buffer = static_cast<std::uint8_t*>(regs.ds_dx);
    while (got < want) {
      ssize_t n = ::read(it->second, buffer + got, want - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (stop_wanted && stop_wanted()) return false;
        pollfd wait[2] = {{it->second, POLLIN, 0}, {waker ? waker->fd() : -1, POLLIN, 0}};
        if (::poll(wait, 2, -1) > 0 && (wait[1].revents & POLLIN) != 0) waker->Drain();
        continue;
      }
      if (n < 0) {
        error = DosErrorFromErrno(errno, DosOp::kRead);
        break;
      }
      if (n == 0) break;  // end of file
      got += static_cast<std::size_t>(n);
    }
  }
  TraceEvent event = TraceEvent::Of(TraceKind::kRead);
  event.requested = static_cast<std::int64_t>(want);
  event.got = static_cast<std::int64_t>(got);
  event.error = error;
  trace_.Emit(event, now_ns);
  if (error != 0) {
    Fail(regs, error);
  } else {
    Succeed(regs, static_cast<std::uint16_t>(got));
  }
  return true;
}

void DosFiles::Close(Registers& regs, std::int64_t now_ns) {
  auto it = handles_.find(regs.bx);
  int error = 0;
  if (it == handles_.end()) {
    error = kDosInvalidHandle;
  } else {
    if (::close(it->second) != 0 && errno != EINTR) error = DosErrorFromErrno(errno, DosOp::kClose);
    handles_.erase(it);
  }
  TraceEvent event = TraceEvent::Of(TraceKind::kClose);
  event.error = error;
  trace_.Emit(event, now_ns);
  if (error != 0) return Fail(regs, error);
  Succeed(regs, 0);
}

}  // namespace platform
