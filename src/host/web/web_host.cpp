#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "host/common/pacer.h"

namespace host {

// --- WebPacer ---------------------------------------------------------------------------------

// The page's sleep (Module.sleep(ms, wakeUp)): it calls wakeUp after `ms`, or sooner when the page
// wants the machine (page/player.js, wakeMachine). An Asyncify import, as emscripten_sleep is.
EM_JS(void, vorintro_page_sleep, (double ms),
      { Asyncify.handleSleep(function(wakeUp) { Module["sleep"](ms, wakeUp); }); });

namespace {

std::int64_t PageNowNs() {
  return std::llround(emscripten_get_now() * 1e6);
}

}  // namespace

void WebPacer::Sleep(std::int64_t ms) {
  vorintro_page_sleep(static_cast<double>(std::max<std::int64_t>(0, ms)));
  last_yield_ns_ = PageNowNs();
}

void WebPacer::WaitUntil(std::int64_t emulated_ns) {
  waited_ns_ = emulated_ns;
  if (paused_) HoldWhilePaused(emulated_ns);
  if (stop_.load(std::memory_order_acquire)) return;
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
    Sleep(static_cast<std::int64_t>(std::ceil(static_cast<double>(ahead - kLeadMinNs) / 1e6)));
  } else if (now - last_yield_ns_ > kMaxBusyNs) {
    slice_();
    Sleep(0);
  }
}

// A fresh run's clock, paused before its first wait, stands at that wait.
void WebPacer::HoldWhilePaused(std::int64_t emulated_ns) {
  if (!stood_ns_) stood_ns_ = emulated_ns;
  while (paused_ && !stop_.load(std::memory_order_acquire)) {
    slice_();
    Sleep(kHoldMs);
  }
}

void WebPacer::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  const std::int64_t now = PageNowNs();
  if (paused) {
    if (origin_ns_) stood_ns_ = now - *origin_ns_;
    origin_ns_.reset();
  } else if (stood_ns_) {
    origin_ns_ = now - *stood_ns_;
    stood_ns_.reset();
  }
}

void WebPacer::Restart() {
  origin_ns_.reset();
  stood_ns_.reset();
}

void WebPacer::HoldUntil(std::int64_t end_ns, const std::function<bool()>& give_up) {
  if (!EmulatedNow()) {
    if (paused_) {
      stood_ns_ = end_ns;
    } else {
      origin_ns_ = PageNowNs() - end_ns;
    }
    return;
  }
  while (!give_up()) {
    const std::int64_t now = *EmulatedNow();
    if (!paused_ && now >= end_ns) return;
    slice_();
    Sleep(paused_ ? kHoldMs
                  : static_cast<std::int64_t>(std::ceil(static_cast<double>(end_ns - now) / 1e6)));
  }
}

std::optional<std::int64_t> WebPacer::EmulatedNow() const {
  if (paused_) return stood_ns_;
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
  // A run's first picture (the frame of a seek's moment) is shown, however late the page is.
  std::size_t due = have_current_ ? 1 : 0;
  while (due < queue_.size() && queue_[due].first_ns <= ns && !(first_ && due == 1)) ++due;
  const std::size_t newest_due = due - 1;  // wraps when none is due and none is current
  if (due == 0 || (have_current_ && newest_due == 0)) return false;
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(newest_due));
  have_current_ = true;
  first_ = false;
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

void WebPicture::Restart() {
  queue_.clear();
  have_current_ = false;
  first_ = true;
}

std::optional<WebPicture::Times> WebPicture::current_times() const {
  if (!have_current_) return std::nullopt;
  return Times{queue_.front().first_ns, queue_.front().last_ns};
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

void WebHost::OnSpeaker(const platform::SpeakerEvent& event) {
  const bool repeat = event.time_ns == go_on_ns_ && event.hz == sounding_hz_;
  go_on_ns_ = -1;
  if (repeat) return;
  sounding_hz_ = event.hz;
  speaker_.Feed(event);
}

void WebHost::Restart() {
  picture_.Restart();
  sounding_hz_ = 0;
  go_on_ns_ = -1;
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
