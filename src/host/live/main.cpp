// vorintro: the intro in a window with sound, or without a display in the terminal or headless;
// the host settings come from the environment (host/live/host_select.h).
#include "host/live/host_select.h"

int main() {
  return host::RunVorintro();
}
