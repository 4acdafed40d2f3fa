// The seek rule on the real intro: a replay to a moment hands on exactly what the full run shows
// from that moment on (the same frames, the same trace, the sound picked up there), whatever the
// scene, at a noted Ctrl-Break and past the end; and the scene names come from the intro itself.
#include "host/common/seek.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "intro/intro.h"
#include "intro/intro_recording.h"
#include "support/recording_host.h"
#include "support/scratch_dir.h"

namespace host {
namespace {

using vorintro_testing::RecordedFrame;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kS = 1'000 * kMs;

// A recording host that also notes the scene the intro says it plays at each frame.
struct SceneRecorder : vorintro_testing::RecordingHost {
  void OnFrame(const platform::Frame& frame) override {
    RecordingHost::OnFrame(frame);
    scenes.push_back(intro::PlayingScene);
  }
  std::vector<intro::Scene> scenes;
};

platform::MachineConfig Config(std::int64_t break_at_ns = -1) {
  platform::MachineConfig config;
  config.start_time_of_day_ns = 12 * 3600 * kS;
  config.break_at_ns = break_at_ns;
  return config;
}

struct Played {
  std::optional<int> status;
  SceneRecorder host;
};

class SeekTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_.path() / intro::StarFrameFile, std::ios::binary)
        << intro::testing::UniformFrames(150, 40, [](int f) { return 200 + f; });
  }

  static std::unique_ptr<Played> Full(std::int64_t break_at_ns = -1) {
    auto played = std::make_unique<Played>();
    played->status = played->host.PlayIntro(Config(break_at_ns));
    return played;
  }

  static std::unique_ptr<Played> Seek(const platform::MachineConfig& config, Span span,
                                      RunLog* log = nullptr) {
    auto played = std::make_unique<Played>();
    platform::InstantPacer after;
    Replay replay(played->host, after, config, span, nullptr, log);
    played->status = replay.Run();
    return played;
  }

  vorintro_testing::ScratchDir dir_;
};

bool SameFrame(const RecordedFrame& a, const RecordedFrame& b) {
  return a.time_ns == b.time_ns && a.mode == b.mode && *a.screen == *b.screen && a.dac == b.dac &&
         a.cursor_row == b.cursor_row;
}

// The tone that sounds at `ns` in `events` (0: none).
int ToneAt(const std::vector<platform::SpeakerEvent>& events, std::int64_t ns) {
  int hz = 0;
  for (const auto& e : events)
    if (e.time_ns <= ns) hz = e.hz;
  return hz;
}

// What a replay to `from` hands on, against the full run `full`.
void ExpectReplayOf(const Played& full, const Played& seek, std::int64_t from) {
  const auto& frames = full.host.frames;
  std::size_t first = 0;
  while (first < frames.size() && frames[first].time_ns < from) ++first;
  ASSERT_EQ(seek.host.frames.size(), frames.size() - first);
  for (std::size_t i = 0; i < seek.host.frames.size(); ++i)
    ASSERT_TRUE(SameFrame(seek.host.frames[i], frames[first + i])) << "frame " << first + i + 1;
  EXPECT_EQ(seek.status, full.status);

  std::vector<platform::TraceKind> kinds;
  for (const auto& e : full.host.events)
    if (e.time_ns >= from) kinds.push_back(e.kind);
  EXPECT_EQ(seek.host.Kinds(), kinds);

  // The sound picks up at the moment: the tone sounding there, then the run's own changes.
  std::vector<std::pair<std::int64_t, int>> want, got;
  if (int hz = ToneAt(full.host.speaker, from - 1); hz > 0) want.emplace_back(from, hz);
  for (const auto& e : full.host.speaker)
    if (e.time_ns >= from) want.emplace_back(e.time_ns, e.hz);
  for (const auto& e : seek.host.speaker) got.emplace_back(e.time_ns, e.hz);
  EXPECT_EQ(got, want);
  if (from > 0) {
    EXPECT_EQ(seek.host.console, "");
  }
}

TEST_F(SeekTest, AReplayShowsWhatTheFullRunShowsFromItsMomentOn) {
  std::unique_ptr<Played> full = Full();
  ASSERT_EQ(full->status, 0);
  const auto& frames = full->host.frames;
  // A moment in the middle of a buzz of the credits' typing, so a tone sounds across it.
  std::int64_t in_a_tone = 0;
  for (std::size_t i = 1; i < full->host.speaker.size(); ++i) {
    if (full->host.speaker[i - 1].hz > 0 && full->host.speaker[i].time_ns > 2 * kS) {
      in_a_tone = (full->host.speaker[i - 1].time_ns + full->host.speaker[i].time_ns) / 2;
      break;
    }
  }
  ASSERT_GT(in_a_tone, 0);
  struct Case {
    const char* what;
    std::int64_t from_ns;
  };
  const Case cases[] = {
      {"the start", 0},
      {"in a tone of the credits", in_a_tone},
      {"the credits' fade", 6 * kS},
      {"the starfield", 9'500 * kMs},
      {"the logo", 14 * kS},
      {"the animation", 19 * kS},
      {"at a frame's own time", frames[700].time_ns},
      {"just after it", frames[700].time_ns + 1},
      {"the last frame", frames.back().time_ns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Played> seek = Seek(Config(), {c.from_ns, kEndOfRun});
    ExpectReplayOf(*full, *seek, c.from_ns);
  }
}

TEST_F(SeekTest, PastTheEndTheRunEndsAsReachingTheEndDoes) {
  std::unique_ptr<Played> seek = Seek(Config(), {60 * kS, kEndOfRun});
  EXPECT_EQ(seek->status, 0);
  EXPECT_TRUE(seek->host.frames.empty());
  EXPECT_TRUE(seek->host.events.empty());
  EXPECT_TRUE(seek->host.speaker.empty());
}

// A Ctrl-Break noted during the starfield stays noted in a replay to a later moment, and is
// forgotten by one to an earlier moment.
TEST_F(SeekTest, ACtrlBreakNotedBeforeTheMomentStaysNoted) {
  constexpr std::int64_t kBreak = 11'200 * kMs;
  std::unique_ptr<Played> with_break = Full(kBreak);
  ASSERT_EQ(with_break->status, 255);
  std::unique_ptr<Played> without = Full();

  RunLog log;
  for (const auto& e : with_break->host.events) log.Note(e);
  struct Case {
    std::int64_t from_ns;
    const Played* like;
  };
  for (Case c : {Case{15 * kS, with_break.get()}, Case{kBreak, without.get()},
                 Case{kBreak + 1, with_break.get()}, Case{5 * kS, without.get()}}) {
    SCOPED_TRACE(c.from_ns);
    RunLog copy = log;
    platform::MachineConfig config = copy.SeekTo(Config(), c.from_ns);
    RunLog next;
    std::unique_ptr<Played> seek = Seek(config, {c.from_ns, kEndOfRun}, &next);
    ExpectReplayOf(*c.like, *seek, c.from_ns);
    // The replay noted the break again, for the seek after it.
    EXPECT_EQ(next.SeekTo(Config(), kEndOfRun).break_at_ns, config.break_at_ns);
  }
}

TEST_F(SeekTest, ASpanStopsAtItsEnd) {
  std::unique_ptr<Played> full = Full();
  Span span{10 * kS, 12 * kS};
  std::unique_ptr<Played> seek = Seek(Config(), span);
  EXPECT_FALSE(seek->status.has_value());
  std::vector<const RecordedFrame*> want;
  for (const auto& f : full->host.frames)
    if (f.time_ns >= span.from_ns && f.time_ns < span.to_ns) want.push_back(&f);
  ASSERT_EQ(seek->host.frames.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(SameFrame(seek->host.frames[i], *want[i]));
  for (const auto& e : seek->host.events) {
    EXPECT_GE(e.time_ns, span.from_ns);
    EXPECT_LT(e.time_ns, span.to_ns);
  }
}

// The replay waits for nothing before the frame for its moment and paces everything after it,
// whether the host builds frames or only reads the trace.
TEST_F(SeekTest, TheHostsPacerTakesOverAtTheFrameForTheMoment) {
  struct Counting : platform::Pacer {
    void WaitUntil(std::int64_t ns) override { waits.push_back(ns); }
    std::vector<std::int64_t> waits;
  };
  std::unique_ptr<Played> full = Full();
  std::int64_t from = 11 * kS;
  std::int64_t frame_for = 0;
  for (const auto& f : full->host.frames) {
    if (f.time_ns >= from) {
      frame_for = f.time_ns;
      break;
    }
  }
  for (bool frames : {true, false}) {
    SCOPED_TRACE(frames);
    vorintro_testing::RecordingHost host(frames);
    Counting after;
    Replay replay(host, after, Config(), {from, kEndOfRun});
    EXPECT_EQ(replay.Run(), 0);
    ASSERT_FALSE(after.waits.empty());
    EXPECT_GT(after.waits.front(), frame_for);
    EXPECT_LT(after.waits.front(), frame_for + 15 * kMs);
    EXPECT_EQ(replay.filter().landed_ns(), frame_for);
  }
}

// The log knows the frame before each moment and those after the frame for it, from what the
// replays noted or from the run's map alike.
TEST_F(SeekTest, TheLogKnowsTheFramesBeforeAndAfterEach) {
  std::unique_ptr<Played> full = Full();
  RunLog noted, mapped;
  for (const auto& e : full->host.events) noted.Note(e);
  mapped.NoteFrames(MapRun(Config()).frames_ns);
  const auto& frames = full->host.frames;
  for (const RunLog* log : {&noted, &mapped}) {
    EXPECT_EQ(log->FrameBefore(frames[0].time_ns), std::nullopt);
    EXPECT_EQ(log->FrameBefore(frames[1].time_ns), frames[0].time_ns);
    EXPECT_EQ(log->FrameBefore(frames[500].time_ns + 1), frames[500].time_ns);
    EXPECT_EQ(log->FrameBefore(kEndOfRun), frames.back().time_ns);
    EXPECT_EQ(log->FrameFrom(0, 0), frames[0].time_ns);
    EXPECT_EQ(log->FrameFrom(frames[500].time_ns, 2), frames[502].time_ns);
    EXPECT_EQ(log->FrameFrom(frames[500].time_ns + 1, 2), frames[503].time_ns);
    EXPECT_EQ(log->FrameFrom(frames.back().time_ns, 0), frames.back().time_ns);
    EXPECT_EQ(log->FrameFrom(frames.back().time_ns, 1), std::nullopt);
  }
}

// A replay stopped on its way (a newer seek came at once) notes only the start of the run again:
// the log still knows the frames and the Ctrl-Break that the replays before it noted.
TEST_F(SeekTest, AReplayStoppedOnItsWayLeavesTheLogAsItWas) {
  constexpr std::int64_t kBreak = 11'200 * kMs;
  std::unique_ptr<Played> with_break = Full(kBreak);
  RunLog log;
  for (const auto& e : with_break->host.events) log.Note(e);
  const auto& frames = with_break->host.frames;
  std::int64_t last = frames.back().time_ns;

  platform::MachineConfig config = log.SeekTo(Config(), 15 * kS);
  EXPECT_EQ(config.break_at_ns, kBreak);
  Seek(config, {15 * kS, 2 * kS + 1}, &log);  // stopped at 2 s (a span that ends there)
  EXPECT_EQ(log.FrameBefore(kEndOfRun), last);
  EXPECT_EQ(log.FrameBefore(frames[1000].time_ns), frames[999].time_ns);
  EXPECT_EQ(log.SeekTo(Config(), 15 * kS).break_at_ns, kBreak);
}

// The intro names its scenes as it plays them, in order, each beginning where its picture does.
TEST_F(SeekTest, TheIntroNamesItsScenes) {
  std::unique_ptr<Played> full = Full();
  const auto& frames = full->host.frames;
  const auto& scenes = full->host.scenes;
  std::vector<intro::Scene> order;
  for (intro::Scene s : scenes)
    if (order.empty() || order.back() != s) order.push_back(s);
  EXPECT_EQ(order, (std::vector{intro::Scene::kCredits, intro::Scene::kStarfield,
                                intro::Scene::kLogo, intro::Scene::kAnimation}));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    bool text = frames[i].mode == platform::kModeText;
    EXPECT_EQ(text, scenes[i] == intro::Scene::kCredits) << "frame " << i + 1;
  }
  // The logo scene begins on the starfield's black palette and shows the ramp a frame later.
  intro::testing::Scenes split = intro::testing::SplitScenes(frames);
  auto logo = std::find(scenes.begin(), scenes.end(), intro::Scene::kLogo) - scenes.begin();
  EXPECT_LE(static_cast<std::size_t>(logo), split.starfield_end);
  EXPECT_GE(static_cast<std::size_t>(logo) + 2, split.starfield_end);
  EXPECT_STREQ(intro::SceneName(intro::Scene::kStarfield), "starfield");

  // The run's map has each scene where its first frame is, and the run's end.
  RunMap map = MapRun(Config());
  ASSERT_EQ(map.scenes.size(), order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    auto first = std::find(scenes.begin(), scenes.end(), order[k]) - scenes.begin();
    EXPECT_EQ(map.scenes[k].scene, order[k]);
    EXPECT_EQ(map.scenes[k].begins_ns, frames[static_cast<std::size_t>(first)].time_ns);
  }
  EXPECT_EQ(map.end_ns, full->host.events.back().time_ns);
  EXPECT_EQ(map.status, 0);
  EXPECT_STREQ(intro::SceneName(intro::Scene::kNone), "");
}

}  // namespace
}  // namespace host
