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
constexpr int kHoldWaitMs = 50;  // how soon a hold notices a signal, and redraws the cursor
constexpr auto kPointerRests = std::chrono::seconds(2);  // then the pointer hides
constexpr auto kSavedShows = std::chrono::seconds(2);    // a screenshot's name in the title
// How far the machine runs ahead of the wall clock through frames that look like the one on
// the screen before it sleeps: it wakes for each new picture, at its time, and between them
// every kLeadNs at most, not at each retrace. A key wakes it at once; it then acts at the
// machine's time, which is ahead of the screen's only where nothing on the screen or in the
// speaker changes meanwhile.
constexpr std::int64_t kLeadNs = 100'000'000;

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
  // After the machine has finished with `status`: the screen it left stays in the window, its
  // cursor blinking, for the settings' hold, until a key, a click or the close button, or a
  // signal. No hold when the window was closed or the quit key pressed (the person asked for
  // the end), nor after a signal or with no window.
  void Hold(int status);

 private:
  void Handle(const SDL_Event& event);
  void OpenWindow();
  // Takes the newest frame and presents it if it shows anything new (or `redraw_` is due).
  void PresentIfDue();
  void PresentFinalFrame();
  int WaitMs() const;
  // During the hold: whether `event` ends it (a key pressed while the window had the focus, a
  // click, the close button); else what it changes (a redraw, the pointer).
  bool EndsTheHold(const SDL_Event& event);
  // The title for what the window shows: paused, a screenshot just saved, the run ended.
  void UpdateTitle();
  // Hides the pointer once it has rested over the window for a while.
  void RestPointer();

  const HostSettings& settings_;
  const Font& font_;
  WindowPresenter& presenter_;
  SeekableIntro& intro_;
  const Uint32 wake_event_;

  PlayerKeys keys_;
  KeysHeldAtFocus held_;
  Window window_;
  bool window_open_ = false;
  bool window_failed_ = false;
  bool redraw_ = false;
  FrameCopy incoming_, shown_;  // the newest frame taken, the one on the screen
  IndexedImage indices_;
  std::chrono::steady_clock::time_point next_present_{};
  bool final_shown_ = false;  // the screen the program left is in the window (incoming_)
  bool quit_asked_ = false;   // the close button or the quit key
  std::string saved_;         // a screenshot's path, shown in the title until saved_until_
  std::chrono::steady_clock::time_point saved_until_{};
  std::string ended_;  // the title's word on the run's end, once it has ended
  std::string title_;  // the title set last
  std::chrono::steady_clock::time_point next_title_{};
  bool pointer_shown_ = true;
  std::chrono::steady_clock::time_point pointer_moved_{};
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
    if (window_open_) {
      PresentIfDue();
      UpdateTitle();
      RestPointer();
    }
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
  final_shown_ = true;
}

void WindowLoop::Hold(int status) {
  if (!final_shown_ || XConnectionLost() || quit_asked_ || SignalBridge::AnyReceived() ||
      settings_.hold_seconds <= 0) {
    return;
  }
  ended_ = "ended with status " + std::to_string(status);
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(settings_.hold_seconds));
  const FrameCopy left = incoming_;  // the final frame, as PresentFinalFrame showed it
  IndexedImage shown = indices_;
  for (auto now = start; now < until; now = std::chrono::steady_clock::now()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kHoldWaitMs) != 0) {
      do {
        if (EndsTheHold(event)) return;
      } while (SDL_PollEvent(&event) != 0);
    }
    if (XConnectionLost() || SignalBridge::AnyReceived()) return;
    // The screen as the VGA goes on showing it: the cursor blinks on with the wall's time.
    platform::Frame frame = left.view();
    frame.time_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
    RenderIndices(frame, font_, indices_);
    if (indices_.pixels != shown.pixels || redraw_) {
      window_.Upload(indices_, frame.dac);
      window_.Present();
      shown = indices_;
      redraw_ = false;
    }
    UpdateTitle();
    RestPointer();
  }
}

bool WindowLoop::EndsTheHold(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      return held_.Counts(event.key.keysym.sym);
    case SDL_KEYUP:
      held_.Released(event.key.keysym.sym);
      return false;
    case SDL_QUIT:
    case SDL_MOUSEBUTTONDOWN:
      return true;
    case SDL_MOUSEMOTION:
      pointer_moved_ = std::chrono::steady_clock::now();
      return false;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) return true;
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) window_.Expose();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        redraw_ = true;
      }
      return false;
    default:
      return false;
  }
}

void WindowLoop::UpdateTitle() {
  auto now = std::chrono::steady_clock::now();
  if (std::string path = keys_.TakeSaved(); !path.empty()) {
    saved_ = path;
    saved_until_ = now + kSavedShows;
  }
  // While playing, the position changes with every frame: the title follows it at most every
  // kTitlePeriod.
  const bool playing = ended_.empty() && !keys_.paused();
  std::string title =
      ended_.empty() ? PlayerTitle(presenter_.position_ns(), presenter_.scene(), keys_.paused())
                     : "vorintro - " + ended_ + " (a key closes)";
  const bool saved = !saved_.empty() && now < saved_until_;
  if (saved) title += " - saved " + saved_;
  if (title == title_) return;
  if (playing && now < next_title_ && saved == (title_.find(" - saved ") != std::string::npos))
    return;
  window_.SetTitle(title);
  title_ = title;
  next_title_ = now + kTitlePeriod;
}

void WindowLoop::RestPointer() {
  bool rested = std::chrono::steady_clock::now() - pointer_moved_ >= kPointerRests;
  if (rested == !pointer_shown_) return;
  pointer_shown_ = !rested;
  window_.ShowPointer(pointer_shown_);
}

int WindowLoop::WaitMs() const {
  if (wake_event_ == static_cast<Uint32>(-1)) return 5;  // no wake-ups: look often
  if (!window_open_) return kIdleWaitMs;
  // The present timer matters only to a picture that waits for it: otherwise the next wake-up
  // is the machine's (a new picture, the end) or the window system's.
  auto now = std::chrono::steady_clock::now();
  if (next_present_ > now && (redraw_ || presenter_.slot().fresh())) {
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
  pointer_moved_ = std::chrono::steady_clock::now();
  held_.Opened(KeysHeldDown(window_.sdl_window()));
}

void WindowLoop::Handle(const SDL_Event& event) {
  if (event.type == SDL_KEYUP) held_.Released(event.key.keysym.sym);
  if (event.type == SDL_KEYDOWN && !held_.Counts(event.key.keysym.sym)) return;
  if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED &&
      window_open_) {
    held_.Focused(KeysHeldDown(window_.sdl_window()));
  }
  if (EndsThePause(event)) keys_.Resume();
  if (event.type == SDL_KEYDOWN && event.key.repeat == 0 &&
      keys_.Handle(event.key.keysym, shown_)) {
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      quit_asked_ = true;
      intro_.RequestTerminate();
      break;
    case SDL_MOUSEMOTION:
      pointer_moved_ = std::chrono::steady_clock::now();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        quit_asked_ = true;
        intro_.RequestTerminate();
      }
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
      bool plain = (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT | KMOD_GUI)) == 0;
      if (((alt && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER)) ||
           (plain && key.sym == SDLK_F11)) &&
          window_open_) {
        window_.ToggleFullscreen();
        redraw_ = true;
      } else if (key.sym == SDLK_F9 && (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT)) == 0 &&
                 window_open_) {
        window_.ToggleLook();  // the CRT look on or off
        redraw_ = true;
      } else if (ctrl && (key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_PAUSE)) {
        intro_.PressCtrlBreak();  // the console's Ctrl-Break: noted, acted on later
      } else if (ctrl && !alt && key.sym == SDLK_c) {
        intro_.PressCtrlC();  // DOS's Ctrl-C break request: "^C", and the end at once
      } else if (key.sym == SDLK_ESCAPE && (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT)) == 0) {
        quit_asked_ = true;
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
  LiveSession session(settings.audio, kLeadNs);
  Uint32 wake_event = SDL_RegisterEvents(1);
  WindowPresenter presenter(session.speaker(), wake_event);
  presenter.HoldHandOvers(session.pacer());
  SeekableIntro intro(presenter, session.pacer(), session.speaker(), config);
  WindowLoop loop(settings, font, presenter, intro, wake_event,
                  [&session](bool paused) { session.SetPaused(paused); });
  loop.Run();
  if (XConnectionLost()) {  // whichever machine plays now, and a pause would hold it
    session.SetPaused(false);
    intro.RequestTerminate();
  }
  int status = intro.Join();
  loop.Hold(status);
  StopWatchingXConnection();
  if (XConnectionLost()) {
    std::fprintf(stderr, "vorintro: %s; the intro was ended\n", XConnectionLossReason().c_str());
  }
  return status;  // the loop's window, then the audio, close on the way out
}

}  // namespace host
