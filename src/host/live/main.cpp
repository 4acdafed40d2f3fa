// vorintro: the intro in a window with sound, or without a display in the terminal or headless;
// the host settings come from the command line and the environment (host/live/command_line.h,
// host/live/host_select.h).
#include "host/common/descriptors.h"
#include "host/common/fatal_signals.h"
#include "host/live/host_select.h"

int main(int argc, char** argv) {
  host::OpenMissingStandardDescriptors();
  host::CatchFatalSignals();
  return host::RunVorintro(argc, argv);
}
