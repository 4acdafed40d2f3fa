#include "host/web/web_host.h"

#include <emscripten.h>

#include <cmath>
#include <string>

#include "host/common/pacer.h"

namespace host {

// --- WebPacer ---------------------------------------------------------------------------------

void WebPacer::WaitUntil(std::int64_t emulated_ns) {
  const double now = emscripten_get_now();
  const double emulated_ms = static_cast<double>(emulated_ns) / 1e6;
  if (!started_) {
    started_ = true;
    origin_ms_ = now - emulated_ms;
    last_yield_ms_ = now;
    return;
  }
  const double due = origin_ms_ + emulated_ms;
  if (now - due > static_cast<double>(RealTimePacer::kMaxLagNs) / 1e6)
    origin_ms_ = now - emulated_ms;
  const double ahead = origin_ms_ + emulated_ms - now;
  if (ahead > static_cast<double>(kSlackNs) / 1e6) {
    emscripten_sleep(static_cast<unsigned>(std::ceil(ahead)));
  } else if (now - last_yield_ms_ > kMaxBusyMs) {
    emscripten_sleep(0);
  } else {
    return;
  }
  last_yield_ms_ = emscripten_get_now();
}

std::optional<std::int64_t> WebPacer::EmulatedNow() const {
  if (!started_) return std::nullopt;
  return std::llround((emscripten_get_now() - origin_ms_) * 1e6);
}

// --- WebHost ----------------------------------------------------------------------------------

void WebHost::OnFrame(const platform::Frame& frame) {
  picture_.frame_n = frame.n;
  if (!last_.empty() && FramesLookAlike(frame, last_.view())) return;
  last_.Assign(frame);
  RenderIndices(frame, font_, indices_);
  const auto palette = DacToRgb(frame.dac);
  picture_.width = indices_.width;
  picture_.height = indices_.height;
  picture_.rgba.resize(indices_.pixels.size() * 4);
  std::uint8_t* out = picture_.rgba.data();
  for (std::uint8_t index : indices_.pixels) {
    const std::uint8_t* colour = &palette[index * 3];
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
    out[3] = 255;
    out += 4;
  }
  ++picture_.serial;
}

void WebHost::OnStandardOutput(char byte) {
  // The fatal-error report is plain ASCII; anything else is shown as the replacement sign.
  const unsigned char c = static_cast<unsigned char>(byte);
  if (c < 0x80) {
    text_(std::string_view(&byte, 1));
  } else {
    text_("\xEF\xBF\xBD");
  }
}

}  // namespace host
