#include "platform/machine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_machine.h"

namespace platform {
namespace {

using testing::ExitStatusOf;
using testing::RecordingHost;
using testing::TestMachine;

int RunProgram(RecordingHost& host, void (*program)(), MachineConfig config = {}) {
  InstantPacer pacer;
  Machine machine(config, host, pacer);
  return machine.Run(program);
}

TEST(ExitSteps, ReturningFromTheProgramEndsWithZero) {
  RecordingHost host;
  EXPECT_EQ(RunProgram(host, [] {}), 0);
  EXPECT_EQ(host.trace.front(), TraceKind::kStart);
  EXPECT_EQ(host.trace.back(), TraceKind::kExit);
}

TEST(ExitSteps, TheReportFollowsTheFlushOnStandardOutput) {
  RecordingHost host;
  EXPECT_EQ(RunProgram(host, [] { Halt(100, "Runtime error 100 at 0001:01E6.\r\n"); }), 100);
  EXPECT_EQ(host.stdout_bytes, "Runtime error 100 at 0001:01E6.\r\n");
  EXPECT_TRUE(host.console.empty());
}

TEST(ExitSteps, ANotedBreakWinsAtTheFlush) {
  // A break noted while no console write follows is acted on at the exit's flush: "^C", 255,
  // and no report.
  RecordingHost host;
  int status = RunProgram(host, [] {
    Machine::Bound().PressCtrlBreak();
    NoSound();  // any platform call notes it
    Halt(2, "Runtime error 002 at 0001:0198.\r\n");
  });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(host.console, "^C\n");
  EXPECT_TRUE(host.stdout_bytes.empty());
}

TEST(ExitSteps, StatusIsEightBits) {
  RecordingHost host;
  EXPECT_EQ(RunProgram(host,
                       [] {
                         Registers regs;
                         regs.ax = 0x4C00 | 0xCB;
                         Intr(0x21, regs);
                       }),
            203);
}

TEST(BreakRequest, EndsAtOnceWith255AtItsTime) {
  RecordingHost host;
  MachineConfig config;
  config.terminate_at_ns = 5'000'000;
  int status = RunProgram(
      host,
      [] {
        Sound(95);
        CountedLoop(1'000'000);  // would take 4 s
        NoSound();
      },
      config);
  EXPECT_EQ(status, 255);
  auto it = std::find(host.trace.begin(), host.trace.end(), TraceKind::kTerminate);
  ASSERT_NE(it, host.trace.end());
  EXPECT_EQ(*(it + 1), TraceKind::kExit);
  ASSERT_EQ(host.speaker.size(), 1u);  // the exit steps leave the speaker as it is
}

TEST(ScheduledBreak, IsNotedAtItsTime) {
  RecordingHost host;
  MachineConfig config;
  config.break_at_ns = 1'000'000;
  int status = RunProgram(
      host,
      [] {
        CountedLoop(500);  // 2 ms
        if (!Machine::Bound().break_noted()) Halt(7);
      },
      config);
  EXPECT_EQ(status, 255);
  EXPECT_EQ(host.console, "^C\n");
}

TEST(Speaker, EachChangeIsAnEventWithItsTime) {
  TestMachine t;
  Sound(100);
  CountedLoop(250);
  Sound(100);  // already sounding at 100 Hz: no change
  NoSound();
  NoSound();
  ASSERT_EQ(t.host.speaker.size(), 2u);
  EXPECT_EQ(t.host.speaker[0].hz, 100);
  EXPECT_EQ(t.host.speaker[0].time_ns, 0);
  EXPECT_EQ(t.host.speaker[1].hz, 0);
  EXPECT_EQ(t.host.speaker[1].time_ns, 250 * kDelayLoopPassNs);
}

TEST(Random, SameSequenceAtEveryStartUntilSeeded) {
  auto draws = [](std::int64_t start_ns, bool seed) {
    TestMachine t({.start_time_of_day_ns = start_ns});
    if (seed) Randomize();
    std::vector<double> out;
    for (int i = 0; i < 50; ++i) out.push_back(i % 2 ? RandomReal() : Random(20));
    return out;
  };
  EXPECT_EQ(draws(0, false), draws(3'600'000'000'000, false));
  EXPECT_NE(draws(0, true), draws(3'600'000'000'000, true));
  EXPECT_EQ(draws(42'000'000'000, true), draws(42'000'000'000, true));
  for (double v : draws(0, false)) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 19);
  }
  TestMachine t;
  for (int i = 0; i < 1000; ++i) {
    double r = RandomReal();
    ASSERT_GE(r, 0.0);
    ASSERT_LE(r, 1.0);
    int k = Random(20);
    ASSERT_GE(k, 0);
    ASSERT_LT(k, 20);
  }
}

TEST(InterruptFlag, IsKeptAndLogged) {
  TestMachine t;
  t.machine.EnableIoLog(true);
  DisableInterrupts();
  EXPECT_FALSE(t.machine.interrupts_enabled());
  EnableInterrupts();
  EXPECT_TRUE(t.machine.interrupts_enabled());
  ASSERT_EQ(t.machine.io_log().size(), 2u);
  EXPECT_EQ(t.machine.io_log()[0].op, IoRecord::Op::kCli);
}

TEST(Heap, AllocationsAndReleasesAreTraced) {
  TestMachine t({.free_memory = 20000});
  void* a = GetMem(9556);
  void* b = GetMem(9556);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(GetMem(9556), nullptr);
  FreeMem(a, 9556);
  EXPECT_NE(GetMem(9556), nullptr);
  EXPECT_EQ(std::count(t.host.trace.begin(), t.host.trace.end(), TraceKind::kAlloc), 4);
}

}  // namespace
}  // namespace platform
