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

// A key's escape sequence cut off at the end of what came waits for its rest; all else is whole.
TEST(PlayerActions, AnEscapeSequenceCutOffWaitsForItsRest) {
  const struct {
    std::string_view bytes;
    std::size_t whole;
  } cases[] = {
      {"", 0},         {" ,.", 3},   {"\x1b[C", 3}, {"\x1b", 0},           {"\x1b[", 0},
      {"\x1b[1;2", 0}, {"\x1bO", 0}, {"\x1bOC", 3}, {" \x1b[C\x1b[1;", 4}, {"\x1b[C\x1b", 3},
      {"\x1bx", 2},  // Alt+x: whole
      {"\x1b[15~", 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WholeKeysLength(c.bytes), c.whole) << testing::PrintToString(std::string(c.bytes));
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

// Where a seek goes from the replay that played: its moment while its frame is still shown (or
// before it got there), else the frame shown; steps by the frames the run displayed, each key
// one frame, however many came before the machine took them (a replay stopped on its way steps
// from the frame it was going to).
TEST(PlayerActions, SeeksGoFromTheMomentAskedForOrTheFrameShown) {
  constexpr std::int64_t kS = 1'000'000'000;
  platform::Host nowhere;
  RunLog log;
  auto frame_at = [](std::int64_t ns) {
    platform::TraceEvent e = platform::TraceEvent::Of(platform::TraceKind::kFrame);
    e.time_ns = ns;
    return e;
  };
  for (std::int64_t t : {9'990'000'000, 10'004'000'000, 10'018'000'000, 10'032'000'000})
    log.Note(frame_at(t));
  SeekFilter landed(nowhere, {10 * kS, kEndOfRun});
  landed.OnTrace(frame_at(10'004'000'000));
  SeekFilter on_its_way(nowhere, {10 * kS, kEndOfRun});
  SeekFilter on_its_way_back(nowhere, {10'004'000'000, kEndOfRun});
  auto request = [](PlayerAction a, int times = 1) {
    SeekRequest r;
    for (int i = 0; i < times; ++i) r.Add(a);
    return r;
  };
  struct Case {
    const char* what;
    SeekRequest request;
    std::int64_t shown_ns;
    const SeekFilter* last;
    std::optional<std::int64_t> goes_to;
  };
  const Case cases[] = {
      {"5 s on from the moment asked for", request(A::kForward5), 10'004'000'000, &landed, 15 * kS},
      {"5 s on from a replay stopped on its way", request(A::kForward5), 2 * kS, &on_its_way,
       15 * kS},
      {"5 s on from the frame shown, played on", request(A::kForward5), 10'032'000'000, &landed,
       15'032'000'000},
      {"5 s back, not before the start", request(A::kBack5), 3 * kS, &landed, 0},
      {"Home", request(A::kHome), 10'032'000'000, &landed, 0},
      {"a frame back from the one shown", request(A::kFrameBack), 10'004'000'000, &landed,
       9'990'000'000},
      {"a frame back, played on", request(A::kFrameBack), 10'032'000'000, &landed, 10'018'000'000},
      {"two frames back at once", request(A::kFrameBack, 2), 10'032'000'000, &landed,
       10'004'000'000},
      {"a frame back from a replay stopped on its way back", request(A::kFrameBack), 10'018'000'000,
       &on_its_way_back, 9'990'000'000},
      {"a frame on from the one shown", request(A::kFrameForward), 10'004'000'000, &landed,
       10'018'000'000},
      {"two frames on at once", request(A::kFrameForward, 2), 10'004'000'000, &landed,
       10'032'000'000},
      {"a frame on from a replay stopped on its way", request(A::kFrameForward), 9'990'000'000,
       &on_its_way, 10'018'000'000},
      {"a frame on, played on", request(A::kFrameForward), 10'018'000'000, &landed, 10'032'000'000},
      {"a frame on past the frames known", request(A::kFrameForward), 10'032'000'000, &landed,
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SeekTarget(c.request, c.shown_ns, *c.last, log), c.goes_to) << c.what;
  }
}

TEST(PlayerActions, TheTitleSaysThePositionTheSceneAndThePause) {
  EXPECT_EQ(PlayerTitle(12'404'000'000, intro::Scene::kStarfield, false),
            "vorintro - 12.40 s - starfield");
  EXPECT_EQ(PlayerTitle(19'000'000'000, intro::Scene::kAnimation, true),
            "vorintro - 19.00 s - animation - paused (Alt+Pause goes on)");
  EXPECT_EQ(PlayerTitle(0, intro::Scene::kNone, false), "vorintro - 0.00 s");
}

}  // namespace
}  // namespace host
