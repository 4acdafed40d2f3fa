// The web player's side of the machine: a pacer that runs the machine a little ahead of the wall
// clock and hands the browser its thread in between, and a host that queues the changed pictures
// with their times (the page shows each at its time, as RGBA for a canvas) and feeds the speaker
// stream that the page's audio pulls.
//
// One thread. In the browser the machine, the page's event handlers, its timers and animation
// frames and (without an AudioWorklet) its audio callback share the main thread. The machine runs
// until its pacer sleeps (the page's sleep, which unwinds the WebAssembly stack through Asyncify
// and resumes it from a timer); while it sleeps the page shows pictures, pulls sound and takes
// keys. So nothing here needs a lock, and whatever the page reads between two sleeps is whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "host/common/render.h"
#include "host/common/speaker_stream.h"
#include "platform/host.h"

namespace host {

// The pacing rule (Pace, common/pacer.h: the origin, and a lag that moves it) on the page's clock
// (performance.now()), with a lead: the machine runs on until it is kLeadMaxNs ahead of the wall
// clock, then sleeps until it is kLeadMinNs ahead, giving the browser its thread. Its work is
// tiny, and each wake-up (an Asyncify rewind, a timer task) costs the tab more than the work of
// a slice, so it wakes about seven times a second instead of at each of its waits. The page
// shows each picture and plays each sound at its emulated time, so the lead is never seen or
// heard; a key takes effect at the machine's time, at most kLeadMaxNs later.
//
// Sleeping. Each sleep is the page's (vorintro_page_sleep: a timer, or Module.sleep's own), and
// the page may end it early: for a seek, a pause that ends, a break request.
//
// Pausing. Between SetPaused(true) and SetPaused(false) the page's emulated clock stands still:
// the machine's next wait holds it, sleeping until the page wakes it, and time then runs on
// from where it stood, so the pause is no part of the run's emulated length. A wait that `stop`
// (the seek's flag) is set during returns at once, for the seek's pacer to stop the machine.
class WebPacer final : public platform::Pacer {
 public:
  static constexpr std::int64_t kLeadMaxNs = 350'000'000;
  static constexpr std::int64_t kLeadMinNs = 200'000'000;
  // The longest the machine runs without giving the browser its thread, even when it is
  // behind the wall clock and no wait is due.
  static constexpr std::int64_t kMaxBusyNs = 50'000'000;
  // A paused machine's sleep when nothing wakes it sooner.
  static constexpr unsigned kHoldMs = 1000;
  // Told before each sleep: the machine has run ahead, the page may pull sound and plan its
  // pictures up to the machine's time.
  using SliceSink = std::function<void()>;

  WebPacer(SliceSink slice, const std::atomic<bool>& stop)
      : slice_(std::move(slice)), stop_(stop) {}

  void WaitUntil(std::int64_t emulated_ns) override;
  // The emulated time now on the page's clock; empty before the machine first waited (since
  // the last Restart).
  std::optional<std::int64_t> EmulatedNow() const;
  // The moment the machine last waited for: it had handed on everything before it.
  std::int64_t waited_ns() const { return waited_ns_; }

  void SetPaused(bool paused);
  bool paused() const { return paused_; }
  // A fresh run starts (a seek replays the run on a new machine): its clock starts again at its
  // first wait, where it stands if paused. The pause stays.
  void Restart();
  // After the machine ended at `end_ns`: sleeps until the page's clock has reached it (longer
  // while paused), slicing as the machine's waits do, or until `give_up` says so. A run that
  // never waited (a seek past its end) has its clock set to its end at once.
  void HoldUntil(std::int64_t end_ns, const std::function<bool()>& give_up);

 private:
  void Sleep(std::int64_t ms);
  void HoldWhilePaused(std::int64_t emulated_ns);

  SliceSink slice_;
  const std::atomic<bool>& stop_;
  std::optional<std::int64_t> origin_ns_;  // page clock at emulated time 0, while running
  std::int64_t last_yield_ns_ = 0;         // page clock when the machine last gave the thread back
  std::int64_t waited_ns_ = 0;
  bool paused_ = false;
  std::optional<std::int64_t> stood_ns_;  // while paused: the emulated time the clock stands at
};

// The changed pictures, each with the emulated time of the frame that first showed it, from the
// one on the page to the newest the machine showed. A frame that looks like the one before it
// (FramesLookAlike) adds nothing. Colours are worked out only for the picture the page shows, so
// a picture that it skips (the display refreshes more slowly than the VGA's 70 Hz) costs only its
// copy.
class WebPicture {
 public:
  // Pictures the page has not shown yet, at most: more than the pacer's lead holds at 70 Hz, so
  // only a page that shows nothing (a hidden tab) loses the oldest.
  static constexpr std::size_t kMaxQueued = 48;

  // A frame the machine showed; true when the picture changed.
  bool Show(const platform::Frame& frame);
  // Makes the newest picture due at emulated time `ns` the current one (the run's first picture
  // first); true when it changed.
  bool Advance(std::int64_t ns);
  // The emulated time of the next picture after the current one; empty when there is none.
  std::optional<std::int64_t> next_time_ns() const;
  // Forgets the pictures not shown yet.
  void DropQueued();
  // Forgets every picture, the current one too (a seek: the next picture shown is the new run's
  // first, due or not by the time the page shows it). The page keeps what it shows until then.
  void Restart();

  // Of the current picture: 320 x 200 in mode 13h, 720 x 400 in text mode; 0 x 0 before the
  // first. width * height pixels of red, green, blue, 255, valid until the next Advance.
  int width() const { return width_; }
  int height() const { return height_; }
  const std::uint8_t* Rgba(const Font& font);
  // After Rgba, the same picture as width * height palette indices and its frame's 256 DAC
  // entries (6-bit), for the CRT look; valid as the pixels are.
  const std::uint8_t* Indices() const { return indices_.pixels.data(); }
  const std::uint8_t* Dac() const {
    return have_current_ ? queue_.front().frame.view().dac : nullptr;
  }
  std::int64_t serial() const { return serial_; }  // +1 at each change of the current picture
  // The number (Frame::n) of the newest frame due at `ns` that the current picture shows.
  std::int64_t FrameAt(std::int64_t ns) const;
  // The times of the first and the latest frame that the current picture stands for; empty
  // before the first.
  struct Times {
    std::int64_t first_ns, last_ns;
  };
  std::optional<Times> current_times() const;

 private:
  struct Entry {
    FrameCopy frame;
    std::int64_t first_n = 0, first_ns = 0;  // the frame that first showed this picture
    std::int64_t last_n = 0, last_ns = 0;    // the latest frame that looked the same
  };
  std::deque<Entry> queue_;  // front: the current picture, once there is one
  bool have_current_ = false;
  bool first_ = true;   // the next picture shown is the run's first: never skipped
  bool stale_ = false;  // rgba_ is not the current picture's yet
  int width_ = 0, height_ = 0;
  IndexedImage indices_;
  std::vector<std::uint32_t> rgba_;
  std::int64_t serial_ = 0;
};

class WebHost final : public platform::Host {
 public:
  using TextSink = std::function<void(std::string_view utf8)>;

  // `speaker` takes the speaker changes; `text` receives the console's text for the user's
  // screen and the standard output, already UTF-8. `speaker` outlives the host.
  WebHost(SpeakerStream& speaker, TextSink text) : speaker_(speaker), text_(std::move(text)) {}

  void OnFrame(const platform::Frame& frame) override { picture_.Show(frame); }
  // The screen the program leaves stays on the page, as on a monitor.
  void OnFinalFrame(const platform::Frame& frame) override { OnFrame(frame); }
  void OnSpeaker(const platform::SpeakerEvent& event) override;
  void OnConsoleText(std::string_view utf8) override { text_(utf8); }
  void OnStandardOutput(char byte) override;

  WebPicture& picture() { return picture_; }
  const WebPicture& picture() const { return picture_; }

  // A seek: the pictures go (WebPicture::Restart), and the tone the new run hands on first
  // starts the sound afresh.
  void Restart();
  // The same run goes on from `ns` on a fresh machine (host/common/seek.h), everything before it
  // handed on already: the tone it hands on as sounding at `ns`, when that is the tone sounding
  // now, is no new tone (fed again, it would start its wave afresh).
  void GoOnAt(std::int64_t ns) { go_on_ns_ = ns; }

 private:
  SpeakerStream& speaker_;
  TextSink text_;
  WebPicture picture_;
  int sounding_hz_ = 0;         // the last tone fed (0: silence)
  std::int64_t go_on_ns_ = -1;  // GoOnAt's moment, until the first speaker change after it
};

}  // namespace host
