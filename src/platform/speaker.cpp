#include "platform/speaker.h"

namespace platform {

void Speaker::On(int hz, std::int64_t now_ns) {
  if (hz <= 0) return Off(now_ns);
  if (hz == hz_) return;
  hz_ = hz;
  host_.OnSpeaker({now_ns, hz});
  TraceEvent event = TraceEvent::Of(TraceKind::kTone).WithHz(hz);
  event.time_ns = now_ns;
  host_.OnTrace(event);
}

void Speaker::Off(std::int64_t now_ns) {
  if (hz_ == 0) return;
  hz_ = 0;
  host_.OnSpeaker({now_ns, 0});
  TraceEvent event = TraceEvent::Of(TraceKind::kToneOff);
  event.time_ns = now_ns;
  host_.OnTrace(event);
}

}  // namespace platform
