#include "host/web/web_host.h"

#include <emscripten.h>

#include <array>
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

// --- WebPicture -------------------------------------------------------------------------------

bool WebPicture::Show(const platform::Frame& frame) {
  frame_n_ = frame.n;
  if (!frame_.empty() && FramesLookAlike(frame, frame_.view())) return false;
  frame_.Assign(frame);
  stale_ = true;
  const bool text = frame.mode == platform::kModeText;
  width_ = text ? kTextPixelWidth : platform::kGraphicsWidth;
  height_ = text ? kTextPixelHeight : platform::kGraphicsHeight;
  ++serial_;
  return true;
}

const std::uint8_t* WebPicture::Rgba(const Font& font) {
  if (stale_) {
    const platform::Frame frame = frame_.view();
    RenderIndices(frame, font, indices_);
    // The DAC's colours as the canvas's pixels: red, green, blue, alpha in memory order.
    const auto rgb = DacToRgb(frame.dac);
    std::array<std::uint32_t, platform::kDacEntries> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
      colours[i] = 0xFF000000u | static_cast<std::uint32_t>(rgb[3 * i + 2]) << 16 |
                   static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i];
    }
    const std::size_t count = indices_.pixels.size();
    rgba_.resize(count);
    const std::uint8_t* in = indices_.pixels.data();
    std::uint32_t* out = rgba_.data();
    for (std::size_t i = 0; i < count; ++i) out[i] = colours[in[i]];
    width_ = indices_.width;
    height_ = indices_.height;
    stale_ = false;
  }
  return reinterpret_cast<const std::uint8_t*>(rgba_.data());
}

// --- WebHost ----------------------------------------------------------------------------------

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
