/*
 * Checks the text-mode credits against a single recorded run of the intro, looking at what is on
 * screen, the order of cell writes, the speaker, the pace and the final fade. Two views of that
 * run are used: the displayed frames, cut to the scene by SplitScenes, and the trace of events,
 * cut by CreditsEvents. The table of placed lines is the source for both the expected screen and
 * the expected writes, so a changed line also changes the count of 76 characters that several
 * tests spell out. TheIntro plays the intro on first use and hands out the same recording
 * afterwards, so the tests only read it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intro_recording.h"

namespace intro {
namespace {

using platform::TraceEvent;
using platform::TraceKind;
using testing::TheIntro;
using testing::TickOf;

// Where the lines must stand: row and first column, counted from 1.
struct PlacedLine {
  std::string text;
  // The first column is 40 minus half the length, rounded down: 7 characters start at 37, 24 at
  // 28, 22 and 23 at 29.
  int row, first_column;
};
const PlacedLine kPlacedLines[] = {
    {"-=VOR=-", 4, 37},
    {"Brenk/Velumarix- Davezov", 7, 28},
    {"Old Mirewick - Davezov", 10, 29},
    {"Zemo4 - Intros/Cracking", 13, 29},
};

constexpr int kGreen = 0x02, kLightGreen = 0x0A;
constexpr int kStreak = 0xC4;
// Trace and frame times are in nanoseconds.
constexpr std::int64_t kMs = 1'000'000;

// The trace of the credits: from the switch to text mode to the switch to mode 13h.
std::vector<TraceEvent> CreditsEvents() {
  std::vector<TraceEvent> out;
  bool in = false;
  // The mode events themselves are left out, and so is everything before text mode. If the run
  // never enters it the result is empty, which the counts in the tests then catch.
  for (const auto& e : TheIntro().host.events) {
    if (e.kind == TraceKind::kMode) {
      if (in) break;
      in = e.mode == platform::kModeText;
      continue;
    }
    if (in) out.push_back(e);
  }
  return out;
}

TEST(Credits, LinesStandCentredThreeRowsApartOnABlankScreen) {
  const auto& frames = TheIntro().host.frames;
  const auto scenes = testing::SplitScenes(frames);
  // Without a text frame, credits_end - 1 would not be a frame of this scene.
  ASSERT_LT(scenes.credits_begin, scenes.credits_end);
  // The last frame comes after the fade, which changes colours but not cells, so the finished text
  // can be read from it.
  const auto& last = frames[scenes.credits_end - 1];

  std::vector<std::string> expected(platform::kTextRows, std::string(platform::kTextColumns, ' '));
  for (const auto& line : kPlacedLines)
    expected[line.row - 1].replace(line.first_column - 1, line.text.size(), line.text);
  for (int row = 0; row < platform::kTextRows; ++row) {
    // Whole rows are compared, so remains of a streak or a stray character fail as well.
    std::string shown;
    for (int column = 0; column < platform::kTextColumns; ++column) shown += last.Char(column, row);
    EXPECT_EQ(shown, expected[row]) << "row " << row + 1;
  }
  for (const auto& line : kPlacedLines)
    for (std::size_t j = 0; j < line.text.size(); ++j)
      EXPECT_EQ(last.Attr(line.first_column - 1 + int(j), line.row - 1), kGreen);
  EXPECT_EQ(last.Char(40 - 1, 4 - 1), 'O') << "the middle of an odd line on column 40";
  EXPECT_EQ(last.cursor_row, 25) << "parked below the last row";
}

// Each character: itself in green, then the streak from the next column to 79 and its wipe,
// both left to right in light green; nothing else is written and never column 80.
TEST(Credits, EachCharacterIsFollowedByItsStreakAndWipe) {
  struct Cell {
    int x, y, ch, attr;
    bool operator==(const Cell&) const = default;
  };
  // A character at x, counted from 0, makes 1 + 2 * (78 - x) writes: the first one, at 36, makes
  // 85.
  std::vector<Cell> expected;
  for (const auto& line : kPlacedLines) {
    for (std::size_t j = 0; j < line.text.size(); ++j) {
      const int x = line.first_column - 1 + int(j), y = line.row - 1;  // from 0
      // The cast keeps codes above 127 positive, since the cell holds an int.
      expected.push_back({x, y, static_cast<unsigned char>(line.text[j]), kGreen});
      for (int c = x + 1; c <= 78; ++c) expected.push_back({c, y, kStreak, kLightGreen});
      for (int c = x + 1; c <= 78; ++c) expected.push_back({c, y, ' ', kLightGreen});
    }
  }
  std::vector<Cell> written;
  for (const auto& e : CreditsEvents())
    if (e.kind == TraceKind::kCell) written.push_back({e.x, e.y, e.ch, e.attr});
  // Equal sizes come first, so that the loop can index both lists.
  ASSERT_EQ(written.size(), expected.size());
  for (std::size_t i = 0; i < written.size(); ++i)
    ASSERT_EQ(written[i], expected[i]) << "cell write " << i << " at column " << written[i].x + 1;
}

// One draw of Random(20) per character, a tone of 90 + the draw, stopped before the next write.
TEST(Credits, EachCharacterBuzzesAtNinetyPlusADrawAndFallsSilentBeforeTheNextWrite) {
  // With -1 as the last draw, a tone before any draw would have to be 89 Hz and fails.
  int draws = 0, tones = 0, last_draw = -1;
  bool sounding = false;
  for (const auto& e : CreditsEvents()) {
    switch (e.kind) {
      case TraceKind::kRandom:
        ASSERT_TRUE(e.integer_draw);
        ASSERT_EQ(e.n, 20);
        // A draw from 20 is 0 to 19, hence the tones from 90 to 109.
        last_draw = static_cast<int>(e.value);
        ++draws;
        break;
      case TraceKind::kTone:
        EXPECT_GE(e.hz, 90);
        EXPECT_LE(e.hz, 109);
        EXPECT_EQ(e.hz, 90 + last_draw);
        sounding = true;
        ++tones;
        break;
      case TraceKind::kToneOff:
        sounding = false;
        break;
      case TraceKind::kCell:
        // Streak and wipe writes count too, so the tone must have ended before any of them
        // follows.
        ASSERT_FALSE(sounding) << "a write while the speaker sounds, tone " << tones;
        break;
      default:
        break;
    }
  }
  // The four lines have 7 + 24 + 22 + 23 characters.
  EXPECT_EQ(draws, 76);
  EXPECT_EQ(tones, 76);
  EXPECT_FALSE(sounding);
}

// What a person sees and hears of the typing at the emulated processor's speed: the four lines
// take 2-4 s, each buzz 10-30 ms, and every character's light-green streak is on at least one
// displayed frame.
TEST(Credits, TypingPaceLetsEveryStreakShow) {
  const auto events = CreditsEvents();
  const auto& frames = TheIntro().host.frames;

  // These point into events, which therefore has to stay alive and unchanged.
  std::vector<const TraceEvent*> characters;
  std::int64_t tone_on = -1, shortest_buzz = INT64_MAX, longest_buzz = 0;
  for (const auto& e : events) {
    // Green marks the typed characters, as streaks and wipes are written in light green.
    if (e.kind == TraceKind::kCell && e.attr == kGreen) characters.push_back(&e);
    if (e.kind == TraceKind::kTone) tone_on = e.time_ns;
    if (e.kind == TraceKind::kToneOff) {
      shortest_buzz = std::min(shortest_buzz, e.time_ns - tone_on);
      longest_buzz = std::max(longest_buzz, e.time_ns - tone_on);
    }
  }
  // Moving the cursor below the screen marks the end of the typing; should it happen more than
  // once, the last one counts.
  const TraceEvent* park = nullptr;
  for (const auto& e : events)
    if (e.kind == TraceKind::kCursor && e.y == 25) park = &e;
  ASSERT_EQ(characters.size(), 76u);
  ASSERT_NE(park, nullptr);

  const std::int64_t typing = park->time_ns - characters.front()->time_ns;
  EXPECT_GE(typing, 2000 * kMs);
  EXPECT_LE(typing, 4000 * kMs);
  EXPECT_GE(shortest_buzz, 10 * kMs);
  EXPECT_LE(longest_buzz, 30 * kMs);

  int fewest_streak_frames = INT32_MAX;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::int64_t from = characters[i]->time_ns;
    // A character's time runs to the next one's write, and the last one's to the parking of the
    // cursor. A frame at exactly the start belongs to the previous character.
    const std::int64_t to = i + 1 < characters.size() ? characters[i + 1]->time_ns : park->time_ns;
    int shown = 0;
    for (const auto& frame : frames) {
      if (frame.mode != platform::kModeText || frame.time_ns <= from || frame.time_ns > to)
        continue;
      // One light-green line cell anywhere in the row is enough, since the streak may be caught
      // half drawn or half wiped.
      bool streak = false;
      for (int column = 0; column < platform::kTextColumns; ++column)
        streak |= frame.Char(column, characters[i]->y) == kStreak &&
                  frame.Attr(column, characters[i]->y) == kLightGreen;
      shown += streak;
    }
    EXPECT_GE(shown, 1) << "no frame shows the streak of character " << i + 1;
    fewest_streak_frames = std::min(fewest_streak_frames, shown);
  }
  ::testing::Test::RecordProperty("typing_ms", std::to_string(typing / kMs));
  ::testing::Test::RecordProperty(
      "buzz_us", std::to_string(shortest_buzz / 1000) + "-" + std::to_string(longest_buzz / 1000));
  ::testing::Test::RecordProperty("fewest_streak_frames", fewest_streak_frames);
}

// After the 90-tick hold, 32 fade steps a tick apart take entries 0-16 down by 32 (green 42 to
// 10) and leave the rest of the DAC as text mode loaded it.
TEST(Credits, HoldThenFadeEntries0To16InThirtyTwoTicks) {
  const auto& frames = TheIntro().host.frames;
  const auto scenes = testing::SplitScenes(frames);
  const auto& before = frames[scenes.credits_begin].dac;
  const auto& after = frames[scenes.credits_end - 1].dac;

  EXPECT_EQ(after[3 * 2], 0);
  EXPECT_EQ(after[3 * 2 + 1], 10);
  EXPECT_EQ(after[3 * 2 + 2], 0);
  // The first 51 bytes are 17 entries of three. Values below 32 stop at 0 instead of going
  // negative.
  for (int i = 0; i < 17 * 3; ++i) EXPECT_EQ(after[i], std::max(0, before[i] - 32)) << i;
  for (int i = 17 * 3; i < platform::kDacBytes; ++i) EXPECT_EQ(after[i], before[i]) << i;

  const auto events = CreditsEvents();
  const TraceEvent* park = nullptr;
  for (const auto& e : events)
    if (e.kind == TraceKind::kCursor && e.y == 25) park = &e;
  ASSERT_NE(park, nullptr);
  std::vector<std::int64_t> step_ticks;
  // A step is a frame whose palette differs from the one before, so two steps falling between
  // frames would merge and the count would miss 32.
  for (std::size_t i = scenes.credits_begin + 1; i < scenes.credits_end; ++i)
    if (frames[i].dac != frames[i - 1].dac) step_ticks.push_back(TickOf(frames[i].time_ns));
  ASSERT_EQ(step_ticks.size(), 32u);
  // The hold is counted from the parking of the cursor to the first visible change, about 5 s at
  // 18.2 ticks a second.
  EXPECT_EQ(step_ticks.front() - TickOf(park->time_ns), 90);
  for (std::size_t k = 1; k < step_ticks.size(); ++k)
    EXPECT_EQ(step_ticks[k], step_ticks[k - 1] + 1) << "step " << k + 1;
}

}  // namespace
}  // namespace intro
