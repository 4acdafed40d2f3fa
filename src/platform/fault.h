// Program faults. A call the PC cannot give a meaning to (a PC service with no machine bound to
// the thread, a segment with no emulated memory behind it, a heap release of a block that was not
// handed out or with the wrong size) is a bug in the program, not input it was given. Every such
// fault ends the same way: one line "vorintro: program fault: ..." on standard error, then abort.
// It is not an exception, so no handler in the program can swallow it, and no exit step runs.
#pragma once

#include <string_view>

namespace platform {

[[noreturn]] void ProgramFault(std::string_view what);

}  // namespace platform
