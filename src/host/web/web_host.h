// The web player's side of the machine: a pacer that hands the browser its thread while the
// wall clock catches up, and a host that keeps the newest picture, as RGBA for a canvas, and
// feeds the speaker stream that the page's audio pulls.
//
// One thread. In the browser the machine, the page's event handlers, its animation frames and
// its audio callback share the main thread. The machine runs until its pacer sleeps
// (emscripten_sleep, which unwinds the WebAssembly stack through Asyncify and resumes it from a
// timer); while it sleeps the page draws the newest picture, pulls sound and takes keys. So
// nothing here needs a lock, and whatever the page reads between two sleeps is whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "host/common/render.h"
#include "host/common/speaker_stream.h"
#include "intro/intro.h"
#include "platform/host.h"

namespace host {

// The pacing rule (Pace, common/pacer.h) on the page's clock (performance.now()), sleeping by
// giving the browser its thread.
class WebPacer final : public platform::Pacer {
 public:
  // The longest the machine runs without giving the browser its thread, even when it is
  // behind the wall clock and no wait is due.
  static constexpr std::int64_t kMaxBusyNs = 50'000'000;

  void WaitUntil(std::int64_t emulated_ns) override;
  // The emulated time now on the page's clock; empty before the machine first waited.
  std::optional<std::int64_t> EmulatedNow() const;

  // Between SetPaused(true) and SetPaused(false) emulated time stands still: the machine's next
  // wait holds it, giving the browser its thread, until the pause ends or `stop` (the seek's
  // flag, when set) asks it to let go; time then runs on from where it stood.
  void SetPaused(bool paused);
  bool paused() const { return paused_at_ns_.has_value(); }
  void WatchStop(const std::atomic<bool>* stop) { stop_ = stop; }
  // A fresh run starts (a seek): its clock starts again at its first wait. A pause stays.
  void Restart() { origin_ns_.reset(); }

 private:
  std::optional<std::int64_t> origin_ns_;  // page clock at emulated time 0
  std::int64_t last_yield_ns_ = 0;         // page clock when the machine last gave the thread back
  std::optional<std::int64_t> paused_at_ns_;  // page clock at the pause
  const std::atomic<bool>* stop_ = nullptr;
};

// The newest picture: what the page copies into its canvas. Changes only when the machine shows
// something that looks different from the picture before (FramesLookAlike). Colours are worked
// out when the page asks for them, so a frame that the page never shows (the display refreshes
// more slowly than the VGA's 70 Hz) costs only its copy.
class WebPicture {
 public:
  // A frame the machine showed; true when the picture changed.
  bool Show(const platform::Frame& frame);
  // 320 x 200 in mode 13h, 720 x 400 in text mode; 0 x 0 before the first frame.
  int width() const { return width_; }
  int height() const { return height_; }
  // width * height pixels of red, green, blue, 255: valid until the next Show.
  const std::uint8_t* Rgba(const Font& font);
  std::int64_t serial() const { return serial_; }    // +1 at each change
  std::int64_t frame_n() const { return frame_n_; }  // Frame::n of the newest frame shown

 private:
  FrameCopy frame_;  // the frame behind the picture
  bool stale_ = false;
  int width_ = 0, height_ = 0;
  IndexedImage indices_;
  std::vector<std::uint32_t> rgba_;
  std::int64_t serial_ = 0;
  std::int64_t frame_n_ = 0;
};

class WebHost final : public platform::Host {
 public:
  using TextSink = std::function<void(std::string_view utf8)>;
  using PictureSink = std::function<void()>;

  // `speaker` takes the speaker changes; `text` receives the console's text for the user's
  // screen and the standard output, already UTF-8; `changed` hears of each new picture (the
  // page then asks for an animation frame to show it in). `speaker` outlives the host.
  WebHost(SpeakerStream& speaker, TextSink text, PictureSink changed)
      : speaker_(speaker), text_(std::move(text)), changed_(std::move(changed)) {}

  void OnFrame(const platform::Frame& frame) override {
    position_ns_ = frame.time_ns;
    scene_ = intro::PlayingScene;
    if (picture_.Show(frame)) changed_();
  }
  // The screen the program leaves stays on the page, as on a monitor.
  void OnFinalFrame(const platform::Frame& frame) override { OnFrame(frame); }
  void OnSpeaker(const platform::SpeakerEvent& event) override { speaker_.Feed(event); }
  void OnConsoleText(std::string_view utf8) override { text_(utf8); }
  void OnStandardOutput(char byte) override;

  WebPicture& picture() { return picture_; }
  const WebPicture& picture() const { return picture_; }
  // The time of the newest frame, and the scene the intro was playing then.
  std::int64_t position_ns() const { return position_ns_; }
  intro::Scene scene() const { return scene_; }

 private:
  SpeakerStream& speaker_;
  TextSink text_;
  PictureSink changed_;
  WebPicture picture_;
  std::int64_t position_ns_ = 0;
  intro::Scene scene_ = intro::Scene::kNone;
};

}  // namespace host
