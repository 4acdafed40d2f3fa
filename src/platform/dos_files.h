// DOS's file handles over the host's files (INT 21h AH=3Dh open, 3Eh close, 3Fh read), each
// call traced and failing the DOS way: carry set and the error number in AX (dos_errors.h maps
// host errors). Names are looked up relative to the current directory, as DOS would; a file
// whose permission bits grant no write stands for DOS's read-only attribute. Handles 0-4 are
// DOS's standard devices; FILES=20 leaves 15 for the program. The host descriptors behind open
// handles are closed when the DosFiles goes.
#pragma once

#include <cstdint>
#include <map>

#include "platform/host.h"
#include "platform/pc.h"

namespace platform {

class DosFiles {
 public:
  explicit DosFiles(Host& host) : host_(host) {}
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // The functions with their DOS registers in and out, at the machine's time `now_ns`.
  void Open(Registers& regs, std::int64_t now_ns);   // DS:DX name, AL access; AX handle
  void Read(Registers& regs, std::int64_t now_ns);   // BX handle, CX count, DS:DX buffer; AX got
  void Close(Registers& regs, std::int64_t now_ns);  // BX handle

  std::size_t open_handles() const { return handles_.size(); }

 private:
  void Trace(TraceEvent event, std::int64_t now_ns);

  Host& host_;
  std::map<std::uint16_t, int> handles_;  // DOS handle -> host descriptor
  std::uint16_t next_handle_ = 5;         // 0-4 are DOS's standard devices
};

}  // namespace platform
