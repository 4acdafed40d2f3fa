// Running the intro on a native host: the machine, the process's signals bridged to it, and the
// user's tty quiet about control characters while it runs.
#pragma once

#include "platform/host.h"
#include "platform/machine.h"

namespace host {

// Runs the intro on `host` paced by `pacer`, from a fresh program state, with the process's
// signals bridged to the machine; returns the intro's exit status.
int RunIntroOn(platform::Host& host, platform::Pacer& pacer, const platform::MachineConfig& config);

}  // namespace host
