/*
 * Reports the fault on standard error, then aborts; what needs no terminating null.
 */
#include "platform/fault.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void ProgramFault(std::string_view what) {
  std::fprintf(stderr, "vorintro: program fault: %.*s\n", static_cast<int>(what.size()),
               what.data());
  std::abort();
}

}  // namespace platform
