// The player's keys as a terminal sends them, how seeks in a row add up, and the window's title.
#include "host/common/player_actions.h"

#include <gtest/gtest.h>

namespace host {
namespace {

using A = PlayerAction;

TEST(PlayerActions, TheTerminalsKeys) {
  const struct {
    std::string_view bytes;
    std::vector<A> are;
  } cases[] = {
      {" ", {A::kPause}},
      {",.", {A::kFrameBack, A::kFrameForward}},
      {"\x1b[C\x1b[D", {A::kForward5, A::kBack5}},
      {"\x1b[1;2C\x1b[1;2D", {A::kForward1, A::kBack1}},
      {"\x1bOC\x1bOD", {A::kForward5, A::kBack5}},  // application cursor keys
      {"\x1b[H", {A::kHome}},
      {"\x1b[1~", {A::kHome}},
      {"\x1b[7~", {A::kHome}},
      {"\x1bOH", {A::kHome}},
      {"\x1b[1;5C", {A::kForward5}},  // Ctrl: an arrow all the same
      {"\x1b[A\x1b[B\x1b[4~\x1b[15~", {}},
      {"\x1b", {}},      // Esc alone: the quit key, not the player's
      {"\x1b[", {}},     // a sequence cut off
      {"\x1b[1;2", {}},  //
      {"q\x03\r", {}},
      {"\x1b[C \x1b[C", {A::kForward5, A::kPause, A::kForward5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalActions(c.bytes), c.are) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(PlayerActions, SeeksInARowAddUpAndHomeStartsAfresh) {
  SeekRequest request;
  EXPECT_TRUE(request.empty());
  request.Add(A::kPause);
  request.Add(A::kNone);
  EXPECT_TRUE(request.empty());
  request.Add(A::kForward5);
  request.Add(A::kForward5);
  request.Add(A::kBack1);
  request.Add(A::kFrameBack);
  EXPECT_FALSE(request.absolute);
  EXPECT_EQ(request.by_ns, 9'000'000'000);
  EXPECT_EQ(request.frames, -1);
  request.Add(A::kHome);
  request.Add(A::kForward1);
  EXPECT_TRUE(request.absolute);
  EXPECT_EQ(request.to_ns, 0);
  EXPECT_EQ(request.by_ns, 1'000'000'000);
  EXPECT_EQ(request.frames, 0);
}

TEST(PlayerActions, TheTitleSaysThePositionTheSceneAndThePause) {
  EXPECT_EQ(PlayerTitle(12'404'000'000, intro::Scene::kStarfield, false),
            "vorintro - 12.40 s - starfield");
  EXPECT_EQ(PlayerTitle(19'000'000'000, intro::Scene::kAnimation, true),
            "vorintro - 19.00 s - animation (paused)");
  EXPECT_EQ(PlayerTitle(0, intro::Scene::kNone, false), "vorintro - 0.00 s");
}

}  // namespace
}  // namespace host
