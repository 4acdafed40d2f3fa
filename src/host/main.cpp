// vorintro: the intro, headless for now: in real time, console text on the terminal, no
// picture and no sound.
#include "host/null_host.h"
#include "host/pacer.h"
#include "platform/machine.h"

int main() {
  host::NullHost presenter;
  host::RealTimePacer pacer;
  platform::MachineConfig config;
  config.start_time_of_day_ns = host::LocalTimeOfDayNs();
  return host::RunIntroOn(presenter, pacer, config);
}
