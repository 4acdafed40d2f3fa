// The player's keys: which presses they are, and what a pause asks of the session.
#include "host/live/window/player_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace host {
namespace {

SDL_Keysym Key(SDL_Keycode sym, Uint16 mod, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
  SDL_Keysym key{};
  key.sym = sym;
  key.mod = mod;
  key.scancode = scancode;
  return key;
}

TEST(PlayerKeys, KnowsCtrlF5AndAltPauseAndLeavesTheRestAlone) {
  const struct {
    SDL_Keysym key;
    PlayerKey is;
  } cases[] = {
      {Key(SDLK_F5, KMOD_LCTRL), PlayerKey::kScreenshot},
      {Key(SDLK_F5, KMOD_RCTRL | KMOD_NUM), PlayerKey::kScreenshot},
      {Key(SDLK_F5, KMOD_LCTRL | KMOD_SHIFT), PlayerKey::kScreenshot},
      {Key(SDLK_F5, KMOD_NONE), PlayerKey::kNone},
      {Key(SDLK_F5, KMOD_LCTRL | KMOD_LALT), PlayerKey::kNone},  // the system's console switch
      {Key(SDLK_PAUSE, KMOD_LALT, SDL_SCANCODE_PAUSE), PlayerKey::kPause},
      {Key(SDLK_PAUSE, KMOD_RALT), PlayerKey::kPause},
      {Key(SDLK_UNKNOWN, KMOD_LALT, SDL_SCANCODE_PAUSE), PlayerKey::kPause},
      {Key(SDLK_PAUSE, KMOD_NONE), PlayerKey::kNone},
      {Key(SDLK_PAUSE, KMOD_LCTRL), PlayerKey::kNone},  // Ctrl-Break
      {Key(SDLK_PAUSE, KMOD_LCTRL | KMOD_LALT), PlayerKey::kNone},
      {Key(SDLK_RETURN, KMOD_LALT), PlayerKey::kNone},  // fullscreen
      {Key(SDLK_c, KMOD_LCTRL), PlayerKey::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlayerKeyOf(c.key), c.is) << SDL_GetKeyName(c.key.sym) << " mod " << c.key.mod;
  }
}

TEST(PlayerKeys, AltPauseTogglesThePauseAndResumeEndsOne) {
  std::vector<bool> asked;
  Font font;
  PlayerKeys keys("", font, [&](bool paused) { asked.push_back(paused); });
  FrameCopy none;
  const SDL_Keysym pause = Key(SDLK_PAUSE, KMOD_LALT, SDL_SCANCODE_PAUSE);
  EXPECT_TRUE(keys.Handle(pause, none));
  EXPECT_TRUE(keys.paused());
  EXPECT_TRUE(keys.Handle(pause, none));
  EXPECT_FALSE(keys.paused());
  keys.Resume();  // not paused: nothing to do
  EXPECT_TRUE(keys.Handle(pause, none));
  keys.Resume();
  EXPECT_FALSE(keys.paused());
  EXPECT_EQ(asked, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(keys.Handle(Key(SDLK_a, KMOD_NONE), none));
}

TEST(PlayerKeys, KnowsTheSeekingKeys) {
  const struct {
    SDL_Keysym key;
    PlayerAction is;
  } cases[] = {
      {Key(SDLK_SPACE, KMOD_NONE), PlayerAction::kPause},
      {Key(SDLK_LEFT, KMOD_NONE), PlayerAction::kBack5},
      {Key(SDLK_RIGHT, KMOD_NUM), PlayerAction::kForward5},
      {Key(SDLK_LEFT, KMOD_LSHIFT), PlayerAction::kBack1},
      {Key(SDLK_RIGHT, KMOD_RSHIFT), PlayerAction::kForward1},
      {Key(SDLK_COMMA, KMOD_NONE), PlayerAction::kFrameBack},
      {Key(SDLK_PERIOD, KMOD_NONE), PlayerAction::kFrameForward},
      {Key(SDLK_HOME, KMOD_NONE), PlayerAction::kHome},
      {Key(SDLK_RIGHT, KMOD_LCTRL), PlayerAction::kNone},  // the desktop's
      {Key(SDLK_LEFT, KMOD_LALT), PlayerAction::kNone},
      {Key(SDLK_SPACE, KMOD_LCTRL), PlayerAction::kNone},
      {Key(SDLK_UP, KMOD_NONE), PlayerAction::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlayerActionOf(c.key), c.is) << SDL_GetKeyName(c.key.sym) << " mod " << c.key.mod;
  }
}

// Space pauses as Alt+Pause does; the seeks go to the player, the steps only while paused.
TEST(PlayerKeys, SpaceTogglesThePauseAndStepsComeOnlyWhilePaused) {
  std::vector<bool> asked;
  std::vector<PlayerAction> seeks;
  Font font;
  PlayerKeys keys(
      "", font, [&](bool paused) { asked.push_back(paused); },
      [&](PlayerAction action) { seeks.push_back(action); });
  FrameCopy none;
  EXPECT_TRUE(keys.Handle(Key(SDLK_PERIOD, KMOD_NONE), none));  // playing: no step
  EXPECT_TRUE(keys.Handle(Key(SDLK_RIGHT, KMOD_NONE), none));
  EXPECT_TRUE(keys.Handle(Key(SDLK_SPACE, KMOD_NONE), none));
  EXPECT_TRUE(keys.paused());
  EXPECT_TRUE(keys.Handle(Key(SDLK_COMMA, KMOD_NONE), none));
  EXPECT_TRUE(keys.Handle(Key(SDLK_HOME, KMOD_NONE), none));
  EXPECT_EQ(asked, std::vector<bool>{true});
  EXPECT_EQ(seeks,
            (std::vector{PlayerAction::kForward5, PlayerAction::kFrameBack, PlayerAction::kHome}));
}

// A key held since the window opened counts once let go, also when it was let go while the
// window had no focus; a key pressed since the focus came always counts, even when the focus's
// news is read after the key went down.
TEST(PlayerKeys, OnlyKeysHeldSinceTheWindowOpenedAreLeftOut) {
  KeysHeldAtFocus held;
  held.Opened({SDLK_ESCAPE, SDLK_RETURN});
  EXPECT_FALSE(held.Counts(SDLK_ESCAPE));
  EXPECT_FALSE(held.Counts(SDLK_RETURN));
  EXPECT_TRUE(held.Counts(SDLK_F9));
  held.Focused({SDLK_ESCAPE, SDLK_F9});  // Return let go unseen; F9 pressed just now
  EXPECT_FALSE(held.Counts(SDLK_ESCAPE));
  EXPECT_TRUE(held.Counts(SDLK_RETURN));
  EXPECT_TRUE(held.Counts(SDLK_F9));
  held.Released(SDLK_ESCAPE);
  EXPECT_TRUE(held.Counts(SDLK_ESCAPE));
}

}  // namespace
}  // namespace host
