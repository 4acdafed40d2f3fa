// The one way a platform event reaches the host's trace: stamped with the emulated time it
// happened at, then handed to Host::OnTrace. The machine hands its sink to each device that
// traces (Console, DosFiles, Speaker); a device tested alone takes a sink over the test's host.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace platform {

class TraceSink {
 public:
  // `host` must outlive the sink and every copy of it.
  explicit TraceSink(Host& host) : host_(&host) {}

  void Emit(TraceEvent event, std::int64_t time_ns) const {
    event.time_ns = time_ns;
    host_->OnTrace(event);
  }

 private:
  Host* host_;
};

}  // namespace platform
