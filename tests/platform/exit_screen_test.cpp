// The machine's ways to end a program and what it leaves: the Ctrl-C break request with and
// without its echo, input scheduled for the very start, and the final frame handed to the host.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "test_machine.h"

namespace platform {
namespace {

using testing::RecordingHost;

// A host that keeps the final frame's text cells, or notes a mode-13h one.
class FinalFrameHost : public RecordingHost {
 public:
  void OnFinalFrame(const Frame& frame) override {
    ++finals;
    final_mode = frame.mode;
    final_n = frame.n;
    final_time_ns = frame.time_ns;
    if (frame.cells != nullptr) {
      for (int i = 0; i < kTextColumns; ++i) top_row += static_cast<char>(frame.cells[i * 2]);
    }
  }
  void OnFrame(const Frame& frame) override {
    RecordingHost::OnFrame(frame);
    last_n = frame.n;
  }
  void OnExit(int /*status*/) override { exit_after_final = finals == 1; }

  int finals = 0;
  int final_mode = 0;
  std::int64_t final_n = 0, last_n = 0, final_time_ns = 0;
  std::string top_row;
  bool exit_after_final = false;
};

int RunProgram(Host& host, void (*program)(), MachineConfig config = {}) {
  InstantPacer pacer;
  Machine machine(config, host, pacer);
  return machine.Run(program);
}

void SetMode(int mode) {
  Registers regs;
  regs.ax = static_cast<std::uint16_t>(mode);
  Intr(0x10, regs);
}

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(CtrlC, EndsAtOnceAndEchoesWhereTheQuitDoesNot) {
  for (bool echo : {true, false}) {
    FinalFrameHost host;
    static bool press_echo;
    press_echo = echo;
    int status = RunProgram(host, [] {
      SetMode(kModeText);
      if (press_echo) {
        Machine::Bound().PressCtrlC();
      } else {
        Machine::Bound().RequestTerminate();
      }
      CountedLoop(1'000'000);  // would take 4 s: the request ends it first
      SetMode(kModeGraphics);
    });
    EXPECT_EQ(status, 255) << echo;
    EXPECT_EQ(host.final_mode, kModeText) << echo;
    EXPECT_EQ(Trimmed(host.top_row), echo ? "^C" : "") << echo;
    EXPECT_EQ(host.Count(TraceKind::kTerminate), 1) << echo;
  }
}

TEST(CtrlC, ItsEchoStandsForANotedCtrlBreak) {
  FinalFrameHost host;
  int status = RunProgram(host, [] {
    SetMode(kModeText);
    Machine::Bound().PressCtrlBreak();
    NoSound();
    Machine::Bound().PressCtrlC();
    NoSound();
  });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(Trimmed(host.top_row), "^C");
}

TEST(CtrlC, BeforeTheFirstModeSwitchTheEchoGoesToTheTerminal) {
  FinalFrameHost host;
  EXPECT_EQ(RunProgram(host,
                       [] {
                         Machine::Bound().PressCtrlC();
                         NoSound();
                       }),
            255);
  EXPECT_EQ(host.console, "^C\n");
  EXPECT_EQ(host.finals, 0) << "no screen of the machine's own was shown";
}

TEST(ScheduledInput, AtTheStartIsTakenEvenWhenTheClockNeverMoves) {
  {
    // A Ctrl-Break at 0 turns an end at once into "^C" and 255, with no report.
    RecordingHost host;
    MachineConfig config;
    config.break_at_ns = 0;
    EXPECT_EQ(RunProgram(
                  host, [] { Halt(100, "Runtime error 100 at 0001:01E6.\r\n"); }, config),
              255);
    EXPECT_EQ(host.console, "^C\n");
    EXPECT_EQ(host.stdout_bytes, "");
  }
  {
    // The break request at 0 ends the program before its first step.
    RecordingHost host;
    MachineConfig config;
    config.terminate_at_ns = 0;
    EXPECT_EQ(RunProgram(
                  host, [] { Halt(100, "Runtime error 100 at 0001:01E6.\r\n"); }, config),
              255);
    EXPECT_EQ(host.stdout_bytes, "");
  }
  {
    // Input for later than an end at once is never taken.
    RecordingHost host;
    MachineConfig config;
    config.break_at_ns = 1;
    EXPECT_EQ(RunProgram(
                  host, [] { Halt(100, "Runtime error 100 at 0001:01E6.\r\n"); }, config),
              100);
  }
}

TEST(FinalFrame, IsTheScreenAsTheProgramLeftItAfterTheLastRetrace) {
  FinalFrameHost host;
  EXPECT_EQ(RunProgram(host,
                       [] {
                         SetMode(kModeGraphics);
                         CountedLoop(10'000);  // 40 ms: a few retraces
                         SetMode(kModeText);
                         for (char c : std::string_view("A\r\n")) WriteChar(c);
                       }),
            0);
  EXPECT_EQ(host.finals, 1);
  EXPECT_TRUE(host.exit_after_final);
  EXPECT_EQ(host.final_mode, kModeText);
  EXPECT_EQ(Trimmed(host.top_row), "A");
  EXPECT_GT(host.last_n, 0);
  EXPECT_EQ(host.final_n, host.last_n + 1);
  EXPECT_GE(host.final_time_ns, host.frames.back().time_ns);

  // Ended in mode 13h: the picture.
  FinalFrameHost graphics;
  EXPECT_EQ(RunProgram(graphics, [] { SetMode(kModeGraphics); }), 0);
  EXPECT_EQ(graphics.final_mode, kModeGraphics);

  // Before any mode switch: none.
  FinalFrameHost early;
  EXPECT_EQ(RunProgram(early, [] {}), 0);
  EXPECT_EQ(early.finals, 0);
}

}  // namespace
}  // namespace platform
