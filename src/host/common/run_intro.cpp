#include "host/common/run_intro.h"

#include <memory>

#include "host/common/tty.h"
#include "intro/intro.h"
#include "platform/machine.h"

namespace host {

int RunIntroOn(platform::Host& host, platform::Pacer& pacer,
               const platform::MachineConfig& config) {
  // On the heap: the machine's memory (the A000h and B800h windows, the DAC, the heap's
  // conventional memory) would not fit a small stack (`ulimit -s`).
  auto machine = std::make_unique<platform::Machine>(config, host, pacer);
  SignalBridge signals(*machine);
  TtyEchoGuard echo;
  return machine->Run(&intro::RunIntro);
}

}  // namespace host
