// The base of every native host: the console's text for the user's terminal and the program's
// standard output go where a DOS program's would (TtyOutput); the rest is the host's own.
#pragma once

#include <string_view>

#include "host/common/tty.h"
#include "platform/host.h"

namespace host {

class ConsoleHost : public platform::Host {
 public:
  void OnConsoleText(std::string_view utf8) override { tty_.WriteConsole(utf8); }
  void OnStandardOutput(char byte) override { tty_.WriteStandardOutput(byte); }

 private:
  TtyOutput tty_;
};

}  // namespace host
