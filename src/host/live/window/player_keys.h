// The window's keys for the person watching, beside the intro's own (Ctrl+Break) and the
// window's (Alt+Enter, F9 for the CRT look), as emulators' front-ends have them:
//
//   Ctrl+F5     saves the frame on the screen as a screenshot (live/window/screenshot.h) and
//               says where in one line on standard error
//   Alt+Pause   pauses: emulated time and the speaker stop, the picture stays; again resumes
//
// and the seeking player's keys of host/common/player_actions.h (Space pauses too).
#pragma once

#include <SDL.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/common/font.h"
#include "host/common/player_actions.h"
#include "host/common/render.h"

namespace host {

enum class PlayerKey { kNone, kScreenshot, kPause };

// Which of the keys `key` is (a first press, not a repeat: the caller skips repeats).
PlayerKey PlayerKeyOf(const SDL_Keysym& key);
// Which of the seeking player's keys `key` is: Space (kPause), the arrows, Shift and the arrows,
// "," and ".", Home; none with Ctrl or Alt held.
PlayerAction PlayerActionOf(const SDL_Keysym& key);

// Whether `event` asks the run to end (the window closed; Ctrl+C, Ctrl+Break or Esc), which a
// paused machine could not do: the pause ends first.
bool EndsThePause(const SDL_Event& event);

// Keys that were already down when the window gained the focus (a stuck Esc, a key still held
// from the command that started the program): they do not count as pressed until they have
// been let go. Only keys pressed while the window has the focus act.
class KeysHeldAtFocus {
 public:
  // The window opened with `held` down: those keys do not count until they are let go.
  void Opened(std::vector<SDL_Keycode> held) { held_ = std::move(held); }
  // The window gained the focus with `held` down: a key let go while it had no focus counts
  // again. A key pressed since is never added: its press may be queued behind the focus.
  void Focused(const std::vector<SDL_Keycode>& held);
  // Whether a key's down event counts: false for a key held since the focus.
  bool Counts(SDL_Keycode key) const;
  void Released(SDL_Keycode key);

 private:
  std::vector<SDL_Keycode> held_;
};

class PlayerKeys {
 public:
  // `screenshots`: the folder the settings name, or empty (see ScreenshotFolder). `set_paused`
  // stops or restarts emulated time and the sound; `seek` moves the run (steps come only while
  // paused). Both must outlive this object.
  PlayerKeys(std::string screenshots, const Font& font, std::function<void(bool)> set_paused,
             std::function<void(PlayerAction)> seek = {})
      : screenshots_(std::move(screenshots)),
        font_(font),
        set_paused_(std::move(set_paused)),
        seek_(std::move(seek)) {}

  // Acts on `key` if it is one of the player's keys and says whether it was. `shown` is the
  // frame on the screen (empty before the first).
  bool Handle(const SDL_Keysym& key, const FrameCopy& shown);
  // Ends a pause, if one is on: before the run is to end, so the machine can get there.
  void Resume();
  bool paused() const { return paused_; }
  // The path of the last screenshot saved, once: empty when none was saved since the last call.
  std::string TakeSaved() { return std::exchange(saved_, std::string()); }

 private:
  void SaveScreenshot(const FrameCopy& shown);

  const std::string screenshots_;
  const Font& font_;
  const std::function<void(bool)> set_paused_;
  const std::function<void(PlayerAction)> seek_;
  bool paused_ = false;
  std::string saved_;
};

}  // namespace host
