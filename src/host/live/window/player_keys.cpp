/*
 * Turns SDL key events into screenshots, pauses and seeks. PlayerKeys::Handle tries the Ctrl and
 * Alt combinations first and the plain keys second; both ways to pause flip the same paused_ flag
 * and report it through set_paused_. KeysHeldAtFocus keeps its own list, which after Opened can
 * only shrink, through Focused and Released.
 */
#include "host/live/window/player_keys.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/live/window/screenshot.h"

namespace host {

PlayerKey PlayerKeyOf(const SDL_Keysym& key) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0, alt = (key.mod & KMOD_ALT) != 0;
  // Ctrl+Alt+F5 belongs to the system (a virtual console), Ctrl+Pause is Ctrl-Break.
  if (key.sym == SDLK_F5 && ctrl && !alt) return PlayerKey::kScreenshot;
  // Either the symbol or the physical key is enough, so a layout that gives the Pause key another
  // symbol can still pause.
  if ((key.sym == SDLK_PAUSE || key.scancode == SDL_SCANCODE_PAUSE) && alt && !ctrl) {
    return PlayerKey::kPause;
  }
  return PlayerKey::kNone;
}

PlayerAction PlayerActionOf(const SDL_Keysym& key) {
  // Shift is left out of this mask because it picks the shorter jump: Left gives kBack5,
  // Shift+Left gives kBack1, while Ctrl+Left gives kNone.
  if ((key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return PlayerAction::kNone;
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  switch (key.sym) {
    case SDLK_SPACE:
      return PlayerAction::kPause;
    case SDLK_LEFT:
      return shift ? PlayerAction::kBack1 : PlayerAction::kBack5;
    case SDLK_RIGHT:
      return shift ? PlayerAction::kForward1 : PlayerAction::kForward5;
    case SDLK_COMMA:
      return PlayerAction::kFrameBack;
    case SDLK_PERIOD:
      return PlayerAction::kFrameForward;
    case SDLK_HOME:
      return PlayerAction::kHome;
    default:
      return PlayerAction::kNone;
  }
}

bool EndsThePause(const SDL_Event& event) {
  if (event.type == SDL_QUIT) return true;
  if (event.type == SDL_WINDOWEVENT) return event.window.event == SDL_WINDOWEVENT_CLOSE;
  if (event.type != SDL_KEYDOWN) return false;
  const SDL_Keysym& key = event.key.keysym;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  return key.sym == SDLK_ESCAPE || (ctrl && (key.sym == SDLK_c || key.sym == SDLK_PAUSE ||
                                             key.scancode == SDL_SCANCODE_PAUSE));
}

bool KeysHeldAtFocus::Counts(SDL_Keycode key) const {
  return std::find(held_.begin(), held_.end(), key) == held_.end();
}

void KeysHeldAtFocus::Focused(const std::vector<SDL_Keycode>& held) {
  // Keeps only the keys in both lists: with held_ {Esc, A} and `held` {A, B}, A stays, Esc counts
  // again and B is not added.
  std::erase_if(held_, [&](SDL_Keycode key) {
    return std::find(held.begin(), held.end(), key) == held.end();
  });
}

void KeysHeldAtFocus::Released(SDL_Keycode key) {
  std::erase(held_, key);
}

bool PlayerKeys::Handle(const SDL_Keysym& key, const FrameCopy& shown) {
  switch (PlayerKeyOf(key)) {
    case PlayerKey::kScreenshot:
      SaveScreenshot(shown);
      return true;
    case PlayerKey::kPause:
      paused_ = !paused_;
      set_paused_(paused_);
      return true;
    case PlayerKey::kNone:
      break;
  }
  PlayerAction action = PlayerActionOf(key);
  switch (action) {
    case PlayerAction::kNone:
      return false;
    case PlayerAction::kPause:
      paused_ = !paused_;
      set_paused_(paused_);
      return true;
    case PlayerAction::kFrameBack:
    case PlayerAction::kFrameForward:
      // A frame step while running does nothing, yet it still returns true, so the caller knows
      // the key was the player's.
      if (paused_ && seek_) seek_(action);
      return true;
    default:
      if (seek_) seek_(action);
      return true;
  }
}

void PlayerKeys::Resume() {
  // Without a pause on, set_paused_ must not be called: it would report a change that did not
  // happen.
  if (!paused_) return;
  paused_ = false;
  set_paused_(false);
}

void PlayerKeys::SaveScreenshot(const FrameCopy& shown) {
  if (shown.empty()) {
    std::fputs("vorintro: no picture on the screen yet to save\n", stderr);
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string folder =
      ScreenshotFolder(screenshots_, [](const char* name) { return std::getenv(name); });
  std::string error;
  if (std::optional<std::string> path =
          host::SaveScreenshot(shown.view(), font_, folder, local, &error)) {
    std::fprintf(stderr, "vorintro: screenshot saved to %s\n", path->c_str());
    // Set only on success, so after a failed save an earlier path not yet fetched by TakeSaved is
    // still there.
    saved_ = *path;
  } else {
    std::fprintf(stderr, "vorintro: cannot save a screenshot: %s\n", error.c_str());
  }
}

}  // namespace host
