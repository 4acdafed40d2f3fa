// DOS's file handles over the host's files (INT 21h AH=3Dh open, 3Eh close, 3Fh read), each
// call traced and failing the DOS way: carry set and the error number in AX (dos_errors.h maps
// host errors). Names are looked up relative to DOS's current directory, a host folder, as an
// emulator mounts a folder as a drive, and whatever the case of their letters (dos_names.h); the
// trace names them as DOS keeps them, upper-cased. A file whose permission bits grant no write
// stands for DOS's read-only attribute. Handles 0-4 are
// DOS's standard devices; FILES=20 leaves 15 for the program. The host descriptors behind open
// handles are closed when the DosFiles goes.
//
// Only what a DOS program could have opened opens: a regular file or a character device. A
// FIFO, a socket or any other special file gives access denied, as a file that cannot be
// opened (a FIFO would make the reader wait for a writer, or be its own writer, for ever).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/host.h"
#include "platform/pc.h"
#include "platform/trace_sink.h"
#include "platform/waker.h"

namespace platform {

class DosFiles {
 public:
  // `folder`: the host folder of DOS's current directory; empty for the process's current
  // directory. A folder that cannot be opened leaves every name unfound (path not found).
  explicit DosFiles(TraceSink trace, const std::string& folder = {});
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // The functions with their DOS registers in and out, at the machine's time `now_ns`.
  void Open(Registers& regs, std::int64_t now_ns);  // DS:DX name, AL access; AX handle
  // BX handle, CX count, DS:DX buffer; AX got. A device with nothing to read is waited on,
  // with `waker` polled beside it; when it wakes the wait and `stop_wanted` says the program is
  // to end, Read returns false at once, with nothing traced and the result not set (the
  // machine then ends the program). Otherwise true.
  bool Read(Registers& regs, std::int64_t now_ns, const Waker* waker = nullptr,
            const std::function<bool()>& stop_wanted = {});
  void Close(Registers& regs, std::int64_t now_ns);  // BX handle

  std::size_t open_handles() const { return handles_.size(); }

 private:
  TraceSink trace_;
  int folder_fd_;                         // DOS's current directory: AT_FDCWD, or -1 if unusable
  std::map<std::uint16_t, int> handles_;  // DOS handle -> host descriptor
  std::uint16_t next_handle_ = 5;         // 0-4 are DOS's standard devices
};

}  // namespace platform
