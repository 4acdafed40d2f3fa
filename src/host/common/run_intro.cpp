#include "host/common/run_intro.h"

#include "host/common/tty.h"
#include "intro/intro.h"
#include "platform/machine.h"

namespace host {

int RunIntroOn(platform::Host& host, platform::Pacer& pacer,
               const platform::MachineConfig& config) {
  platform::Machine machine(config, host, pacer);
  SignalBridge signals(machine);
  TtyEchoGuard echo;
  return machine.Run(&intro::RunIntro);
}

}  // namespace host
