#include "host/live/window/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "host/common/player_actions.h"
#include "host/common/render.h"
#include "host/common/speaker_stream.h"
#include "host/common/tty.h"
#include "host/live/frame_slot.h"
#include "host/live/presenter.h"
#include "host/live/seekable_intro.h"
#include "host/live/session.h"
#include "host/live/window/player_keys.h"
#include "host/live/window/window.h"
#include "host/live/window/x_connection.h"

namespace host {

namespace {

constexpr int kIdleWaitMs = 250;  // a wake-up to look around when no event comes
// The title follows the position at most this often while playing (at once while paused).
constexpr auto kTitlePeriod = std::chrono::milliseconds(100);

// The window host's side of the machine: wakes the window's thread with an SDL event, after
// which it looks at what changed.
class WindowPresenter final : public Presenter {
 public:
  WindowPresenter(SpeakerStream& speaker, Uint32 wake_event)
      : Presenter(speaker), wake_event_(wake_event) {}

 private:
  void Wake() override {
    if (wake_event_ == static_cast<Uint32>(-1)) return;
    SDL_Event event{};
    event.type = wake_event_;
    SDL_PushEvent(&event);
  }

  const Uint32 wake_event_;
};

// The window's thread: events in, frames out, until the machine has finished.
class WindowLoop {
 public:
  WindowLoop(const HostSettings& settings, const Font& font, WindowPresenter& presenter,
             SeekableIntro& intro, Uint32 wake_event, std::function<void(bool)> set_paused)
      : settings_(settings),
        font_(font),
        presenter_(presenter),
        intro_(intro),
        wake_event_(wake_event),
        keys_(settings.screenshots, font, std::move(set_paused),
              [&intro](PlayerAction action) { intro.Seek(action); }) {}

  void Run();

 private:
  void Handle(const SDL_Event& event);
  void OpenWindow();
  // Takes the newest frame and presents it if it shows anything new (or `redraw_` is due).
  void PresentIfDue();
  void PresentFinalFrame();
  // The position and the scene in the title bar.
  void ShowPosition();
  int WaitMs() const;

  const HostSettings& settings_;
  const Font& font_;
  WindowPresenter& presenter_;
  SeekableIntro& intro_;
  const Uint32 wake_event_;

  PlayerKeys keys_;
  Window window_;
  bool window_open_ = false;
  bool window_failed_ = false;
  bool redraw_ = false;
  FrameCopy incoming_, shown_;  // the newest frame taken, the one on the screen
  IndexedImage indices_;
  std::chrono::steady_clock::time_point next_present_{};
  std::string title_;
  std::chrono::steady_clock::time_point next_title_{};
};

void WindowLoop::Run() {
  while (!presenter_.finished()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, WaitMs()) != 0) {
      Handle(event);
      while (SDL_PollEvent(&event) != 0) Handle(event);
    }
    if (XConnectionLost()) {  // the window is gone: nothing more to draw on or to destroy
      window_.Abandon();
      return;
    }
    // A signal asks the run to end, which a paused machine could not do.
    if (keys_.paused() && SignalBridge::AnyReceived()) keys_.Resume();
    if (!window_open_ && presenter_.mode_switched()) OpenWindow();
    if (window_failed_) return;  // nothing to show or to read keys from: the caller waits
    if (window_open_) PresentIfDue();
    if (window_open_) ShowPosition();
  }
  if (XConnectionLost()) {
    window_.Abandon();
    return;
  }
  PresentFinalFrame();
}

// The screen the program left stays in the window as its last picture until the window closes.
void WindowLoop::PresentFinalFrame() {
  if (!window_open_ || !presenter_.FinalFrame(incoming_)) return;
  platform::Frame frame = incoming_.view();
  RenderIndices(frame, font_, indices_);
  window_.Upload(indices_, frame.dac);
  window_.Present();
}

void WindowLoop::ShowPosition() {
  auto now = std::chrono::steady_clock::now();
  if (now < next_title_ && !keys_.paused()) return;
  std::string title = PlayerTitle(presenter_.position_ns(), presenter_.scene(), keys_.paused());
  if (title == title_) return;
  window_.SetTitle(title);
  title_ = std::move(title);
  next_title_ = now + kTitlePeriod;
}

int WindowLoop::WaitMs() const {
  if (wake_event_ == static_cast<Uint32>(-1)) return 5;  // no wake-ups: look often
  if (!window_open_) return kIdleWaitMs;
  auto now = std::chrono::steady_clock::now();
  if (next_present_ > now) {
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(next_present_ - now).count();
    return static_cast<int>(std::clamp<std::int64_t>(ms, 1, kIdleWaitMs));
  }
  return kIdleWaitMs;
}

void WindowLoop::OpenWindow() {
  std::string error;
  intro_.Follow([watching = false](platform::Machine& machine) mutable {
    if (watching) {
      RetargetXConnection(machine);  // a seek's fresh machine
    } else {
      WatchXConnection(machine);
      watching = true;
    }
  });
  if (!window_.Create(settings_, &error)) {
    if (XConnectionLost()) return;  // said once the run has ended
    std::fprintf(stderr, "vorintro: cannot open a window (%s); running without picture\n",
                 error.c_str());
    window_failed_ = true;
    return;
  }
  window_open_ = true;
  redraw_ = true;
}

void WindowLoop::Handle(const SDL_Event& event) {
  if (EndsThePause(event)) keys_.Resume();
  if (event.type == SDL_KEYDOWN && event.key.repeat == 0 &&
      keys_.Handle(event.key.keysym, shown_)) {
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      intro_.RequestTerminate();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) intro_.RequestTerminate();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED && window_open_) window_.Expose();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        redraw_ = true;
      }
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      bool ctrl = (key.mod & KMOD_CTRL) != 0, alt = (key.mod & KMOD_ALT) != 0;
      if (event.key.repeat != 0) break;
      if (alt && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && window_open_) {
        window_.ToggleFullscreen();
        redraw_ = true;
      } else if (ctrl && (key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_PAUSE)) {
        intro_.PressCtrlBreak();  // the console's Ctrl-Break: noted, acted on later
      } else if (ctrl && !alt && key.sym == SDLK_c) {
        intro_.PressCtrlC();  // DOS's Ctrl-C break request: "^C", and the end at once
      } else if (key.sym == SDLK_ESCAPE && (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT)) == 0) {
        intro_.RequestTerminate();  // the player's quit key: the end at once, no echo
      }
      break;
    }
    default:
      break;
  }
}

void WindowLoop::PresentIfDue() {
  auto now = std::chrono::steady_clock::now();
  if (now < next_present_) return;
  bool changed = false;
  // Every frame in the slot shows something new (the presenter hands over no look-alikes).
  if (presenter_.slot().Take(incoming_)) {
    platform::Frame frame = incoming_.view();
    RenderIndices(frame, font_, indices_);
    window_.Upload(indices_, frame.dac);
    std::swap(incoming_, shown_);
    changed = true;
  }
  if (!changed && !redraw_) return;
  window_.Present();
  redraw_ = false;
  // With vsync the present itself waits for the display; the timer keeps a renderer without
  // it (or whose vsync does not hold it back) from presenting faster than the display shows.
  auto period = window_.refresh_period();
  next_present_ = std::chrono::steady_clock::now() + (window_.vsync() ? period * 9 / 10 : period);
}

}  // namespace

int RunWindowHost(const HostSettings& settings, const platform::MachineConfig& config,
                  const Font& font) {
  LiveSession session(settings.audio);
  Uint32 wake_event = SDL_RegisterEvents(1);
  WindowPresenter presenter(session.speaker(), wake_event);
  SeekableIntro intro(presenter, session.pacer(), session.speaker(), config);
  WindowLoop loop(settings, font, presenter, intro, wake_event,
                  [&session](bool paused) { session.SetPaused(paused); });
  loop.Run();
  if (XConnectionLost()) intro.RequestTerminate();  // whichever machine plays now
  int status = intro.Join();
  StopWatchingXConnection();
  if (XConnectionLost()) {
    std::fprintf(stderr, "vorintro: %s; the intro was ended\n", XConnectionLossReason().c_str());
  }
  return status;  // the loop's window, then the audio, close on the way out
}

}  // namespace host
