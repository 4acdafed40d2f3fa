#include "host/web/web_host.h"

#include <emscripten.h>

#include <array>
#include <cmath>
#include <string>

#include "host/common/pacer.h"

namespace host {

// --- WebPacer ---------------------------------------------------------------------------------

namespace {

std::int64_t PageNowNs() {
  return std::llround(emscripten_get_now() * 1e6);
}

}  // namespace

void WebPacer::SetPaused(bool paused) {
  const std::int64_t now = PageNowNs();
  if (paused && !paused_at_ns_) paused_at_ns_ = now;
  if (!paused && paused_at_ns_) {
    if (origin_ns_) *origin_ns_ += now - *paused_at_ns_;
    paused_at_ns_.reset();
  }
}

void WebPacer::WaitUntil(std::int64_t emulated_ns) {
  while (paused_at_ns_ && !(stop_ != nullptr && stop_->load())) {
    emscripten_sleep(20);
    last_yield_ns_ = PageNowNs();
  }
  if (stop_ != nullptr && stop_->load()) return;
  const std::int64_t now = PageNowNs();
  const bool first = !origin_ns_;
  const PaceStep step = Pace(origin_ns_, emulated_ns, now);
  origin_ns_ = step.origin_ns;
  if (first) {
    last_yield_ns_ = now;
    return;
  }
  if (step.wait_ns > 0) {
    emscripten_sleep(static_cast<unsigned>(std::ceil(static_cast<double>(step.wait_ns) / 1e6)));
  } else if (now - last_yield_ns_ > kMaxBusyNs) {
    emscripten_sleep(0);
  } else {
    return;
  }
  last_yield_ns_ = PageNowNs();
}

std::optional<std::int64_t> WebPacer::EmulatedNow() const {
  if (!origin_ns_) return std::nullopt;
  return paused_at_ns_.value_or(PageNowNs()) - *origin_ns_;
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
