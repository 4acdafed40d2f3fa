// A fresh machine bound to the test's thread, with the tests' recording host.
#pragma once

#include "platform/machine.h"
#include "support/recording_host.h"

namespace platform::testing {

using vorintro_testing::RecordingHost;

struct TestMachine {
  explicit TestMachine(MachineConfig config = {})
      : machine(config, host, pacer), binding(machine) {}
  RecordingHost host;
  InstantPacer pacer;
  Machine machine;
  Machine::Binding binding;
};

// Runs `body` as a program and returns its exit status.
inline int ExitStatusOf(void (*body)()) {
  try {
    body();
  } catch (const ProcessExit& end) {
    return end.status;
  }
  return -1;
}

}  // namespace platform::testing
