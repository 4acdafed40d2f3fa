// The null host: shows nothing and plays nothing. The console's text for the user's terminal
// and the program's standard output go where a DOS program's would (see TerminalOutput); frames
// are not even built. The presenter of `vorintro` without a window, and the base a fuller
// host extends.
#pragma once

#include "host/common/terminal.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace host {

class NullHost : public platform::Host {
 public:
  bool WantsFrames() const override { return false; }
  void OnConsoleText(std::string_view utf8) override { terminal_.WriteConsole(utf8); }
  void OnStandardOutput(char byte) override { terminal_.WriteStandardOutput(byte); }

 private:
  TerminalOutput terminal_;
};

// Runs the intro on `host` paced by `pacer`, from a fresh program state, with the process's
// signals bridged to the machine; returns the intro's exit status.
int RunIntroOn(platform::Host& host, platform::Pacer& pacer, const platform::MachineConfig& config);

}  // namespace host
