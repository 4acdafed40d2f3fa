// The null host: shows nothing and plays nothing. The console's text for the user's terminal
// and the program's standard output go where a DOS program's would (ConsoleHost); frames are
// not even built. The presenter of `vorintro` without a window.
#pragma once

#include "host/common/console_host.h"

namespace host {

class NullHost final : public ConsoleHost {
 public:
  bool WantsFrames() const override { return false; }
};

}  // namespace host
