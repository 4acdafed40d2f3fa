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

void WebPacer::WaitUntil(std::int64_t emulated_ns) {
  const std::int64_t now = PageNowNs();
  const bool first = !origin_ns_;
  const PaceStep step = Pace(origin_ns_, emulated_ns, now);
  origin_ns_ = step.origin_ns;
  if (first) {
    last_yield_ns_ = now;
    return;
  }
  // The origin and the lag rule are Pace's; the lead is the page's (see WebPacer).
  const std::int64_t ahead = *origin_ns_ + emulated_ns - now;
  if (ahead > kLeadMaxNs) {
    slice_();
    emscripten_sleep(
        static_cast<unsigned>(std::ceil(static_cast<double>(ahead - kLeadMinNs) / 1e6)));
  } else if (now - last_yield_ns_ > kMaxBusyNs) {
    slice_();
    emscripten_sleep(0);
  } else {
    return;
  }
  last_yield_ns_ = PageNowNs();
}

std::optional<std::int64_t> WebPacer::EmulatedNow() const {
  if (!origin_ns_) return std::nullopt;
  return PageNowNs() - *origin_ns_;
}

// --- WebPicture -------------------------------------------------------------------------------

bool WebPicture::Show(const platform::Frame& frame) {
  if (!queue_.empty()) {
    Entry& newest = queue_.back();
    if (FramesLookAlike(frame, newest.frame.view())) {
      newest.last_n = frame.n;
      newest.last_ns = frame.time_ns;
      return false;
    }
  }
  if (queue_.size() >= kMaxQueued) {
    queue_.pop_front();
    have_current_ = false;
  }
  queue_.push_back(Entry{FrameCopy(frame), frame.n, frame.time_ns, frame.n, frame.time_ns});
  return true;
}

bool WebPicture::Advance(std::int64_t ns) {
  // The first queued picture is the current one once shown; a later one due by `ns` replaces it.
  std::size_t due = have_current_ ? 1 : 0;
  while (due < queue_.size() && queue_[due].first_ns <= ns) ++due;
  const std::size_t newest_due = due - 1;  // wraps when none is due and none is current
  if (due == 0 || (have_current_ && newest_due == 0)) return false;
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(newest_due));
  have_current_ = true;
  stale_ = true;
  const bool text = queue_.front().frame.view().mode == platform::kModeText;
  width_ = text ? kTextPixelWidth : platform::kGraphicsWidth;
  height_ = text ? kTextPixelHeight : platform::kGraphicsHeight;
  ++serial_;
  return true;
}

std::optional<std::int64_t> WebPicture::next_time_ns() const {
  const std::size_t next = have_current_ ? 1 : 0;
  if (next >= queue_.size()) return std::nullopt;
  return queue_[next].first_ns;
}

void WebPicture::DropQueued() {
  if (queue_.size() > (have_current_ ? 1u : 0u)) queue_.resize(have_current_ ? 1 : 0);
}

std::int64_t WebPicture::FrameAt(std::int64_t ns) const {
  if (!have_current_) return 0;
  const Entry& current = queue_.front();
  return ns >= current.last_ns ? current.last_n : current.first_n;
}

const std::uint8_t* WebPicture::Rgba(const Font& font) {
  if (!have_current_) return nullptr;
  if (stale_) {
    const platform::Frame frame = queue_.front().frame.view();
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
