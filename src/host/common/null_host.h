// The null host: shows nothing and plays nothing. The console's text for the user's terminal
// and the program's standard output go where a DOS program's would (see TerminalOutput); frames
// are not even built. The presenter of `vorintro` without a window, and the base a fuller
// host extends.
#pragma once

#include "host/common/tty.h"
#include "platform/host.h"

namespace host {

class NullHost : public platform::Host {
 public:
  bool WantsFrames() const override { return false; }
  void OnConsoleText(std::string_view utf8) override { terminal_.WriteConsole(utf8); }
  void OnStandardOutput(char byte) override { terminal_.WriteStandardOutput(byte); }

 private:
  TerminalOutput terminal_;
};

}  // namespace host
