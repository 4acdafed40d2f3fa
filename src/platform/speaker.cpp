/*
 * Passes on only real changes of tone, comparing each request with hz_ first.
 */
#include "platform/speaker.h"

namespace platform {

void Speaker::On(int hz, std::int64_t now_ns) {
  // Sent to Off so that hz_ never turns negative and repeated silence is reported once.
  if (hz <= 0) return Off(now_ns);
  if (hz == hz_) return;
  hz_ = hz;
  host_.OnSpeaker({now_ns, hz});
  trace_.Emit(TraceEvent::Of(TraceKind::kTone).WithHz(hz), now_ns);
}

void Speaker::Off(std::int64_t now_ns) {
  if (hz_ == 0) return;
  hz_ = 0;
  host_.OnSpeaker({now_ns, 0});
  trace_.Emit(TraceEvent::Of(TraceKind::kToneOff), now_ns);
}

}  // namespace platform
