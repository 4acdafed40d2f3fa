// The intro as the live hosts play it, on its own thread with a fresh replay for each seek: what
// comes while a seek starts its fresh machine reaches the run that goes on as it would have
// otherwise.
#include "host/live/seekable_intro.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "host/live/terminal/run_edges.h"
#include "intro/intro_recording.h"
#include "support/scratch_dir.h"
#include "support/wait.h"

namespace host {
namespace {

constexpr std::int64_t kS = 1'000'000'000;

// The live hosts' presenter, waking no one.
class QuietPresenter final : public Presenter {
 public:
  explicit QuietPresenter(SpeakerStream& speaker) : Presenter(speaker) {}

 private:
  void Wake() override {}
};

platform::MachineConfig NoonConfig() {
  platform::MachineConfig config;
  config.start_time_of_day_ns = 12 * 3600 * kS;
  return config;
}

class SeekableIntroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_.path() / intro::StarFrameFile, std::ios::binary)
        << intro::testing::UniformFrames(150, 40, [](int f) { return 200 + f; });
  }

  vorintro_testing::ScratchDir dir_;
};

// A signal that comes while a seek to 5 s starts its fresh machine (here from the thread that
// starts it, the moment it does) ends the run at 5 s as it would have ended it there: SIGINT as
// the Ctrl-C break request, "^C" and a line end on the credits' screen; SIGTERM and SIGHUP as a
// quit, without them. Neither the run's start nor a quit in place of the Ctrl-C.
TEST_F(SeekableIntroTest, ASignalDuringASeekReachesTheRunThatGoesOn) {
  const struct {
    int signal_number;
    bool echo;
  } cases[] = {{SIGINT, true}, {SIGTERM, false}, {SIGHUP, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal_number);
    SpeakerStream speaker(false);
    PublishingPacer pacer;
    QuietPresenter presenter(speaker);
    pacer.Pause();  // the first machine holds at the start
    int status = 0;
    {
      SeekableIntro intro(presenter, pacer, speaker, NoonConfig());
      int machines = 0;
      intro.Follow([&](platform::Machine&) {
        if (++machines == 2) ::raise(c.signal_number);
      });
      intro.Seek(PlayerAction::kForward5);
      pacer.Resume();
      status = intro.Join();
      intro.Follow(nullptr);
    }
    EXPECT_EQ(status, 255);
    FrameCopy last;
    ASSERT_TRUE(presenter.FinalFrame(last));
    EXPECT_GE(last.view().time_ns, 5 * kS);
    std::string lines = FinalScreenLines(last.view());
    EXPECT_NE(lines.find("Zemo4 - Intros/Cracking"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("^C") != std::string::npos, c.echo) << lines;
  }
}

// Paused, each , and . steps one displayed frame, however quickly they come: two in a row go two
// frames on, and two back from there return to the first; a step and a seek in one go add up.
TEST_F(SeekableIntroTest, EachStepKeyStepsOneFrame) {
  const std::vector<std::int64_t> frames = MapRun(NoonConfig()).frames_ns;
  ASSERT_GT(frames.size(), 400u);
  auto frame_for = [&](std::int64_t ns) {
    return *std::lower_bound(frames.begin(), frames.end(), ns);
  };
  auto index_of = [&](std::int64_t ns) {
    return std::lower_bound(frames.begin(), frames.end(), ns) - frames.begin();
  };
  using A = PlayerAction;
  const auto on5 = index_of(frame_for(frames[1] + 5 * kS));  // 5 s on from frames[1]
  const struct {
    std::vector<A> keys;
    std::int64_t lands_ns;
  } steps[] = {
      {{A::kFrameForward, A::kFrameForward}, frames[2]},
      {{A::kFrameForward}, frames[3]},
      {{A::kFrameBack, A::kFrameBack}, frames[1]},
      {{A::kForward5, A::kFrameForward, A::kFrameForward}, frames[on5 + 2]},
      {{A::kFrameBack, A::kFrameBack, A::kFrameBack}, frames[on5 - 1]},
  };
  SpeakerStream speaker(false);
  PublishingPacer pacer;
  QuietPresenter presenter(speaker);
  pacer.Pause();
  SeekableIntro intro(presenter, pacer, speaker, NoonConfig());
  ASSERT_TRUE(vorintro_testing::WaitUntil([&] { return presenter.position_ns() == frames[0]; },
                                          std::chrono::seconds(10)));
  for (const auto& step : steps) {
    for (A key : step.keys) intro.Seek(key);
    EXPECT_TRUE(vorintro_testing::WaitUntil(
        [&] { return presenter.position_ns() == step.lands_ns; }, std::chrono::seconds(10)))
        << "at " << presenter.position_ns() << ", not " << step.lands_ns;
  }
  intro.RequestTerminate();
  pacer.Resume();
  EXPECT_EQ(intro.Join(), 255);
}

}  // namespace
}  // namespace host
