#include "platform/machine.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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
  EXPECT_EQ(host.Kinds().front(), TraceKind::kStart);
  EXPECT_EQ(host.Kinds().back(), TraceKind::kExit);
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
  const auto kinds = host.Kinds();
  auto it = std::find(kinds.begin(), kinds.end(), TraceKind::kTerminate);
  ASSERT_NE(it, kinds.end());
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

// A read of a device that brings nothing (a terminal nobody types into) waits; the break
// request (the window's close, from another thread) and Ctrl-Break each end it at once, with
// 255 through the exit steps.
std::string waiting_device;
std::atomic<pid_t> reader_thread{0};

void ReadTheWaitingDevice() {
  Registers regs;
  regs.set_ah(0x3D);
  regs.set_al(0x02);
  regs.ds_dx = waiting_device.data();
  Intr(0x21, regs);
  if (regs.carry()) Halt(static_cast<std::uint8_t>(regs.ax));
  char buffer[16];
  regs.bx = regs.ax;
  regs.set_ah(0x3F);
  regs.cx = sizeof buffer;
  regs.ds_dx = buffer;
  reader_thread = static_cast<pid_t>(::syscall(SYS_gettid));
  Intr(0x21, regs);
  Halt(3);  // the read came back
}

// Whether thread `tid` of this process sleeps in a system call.
bool Asleep(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
}

TEST(WaitingRead, EndsAtOnceOnABreakRequestOrCtrlBreak) {
  for (bool terminate : {true, false}) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    waiting_device = name;
    reader_thread = 0;
    RecordingHost host;
    InstantPacer pacer;
    Machine machine(MachineConfig{}, host, pacer);
    std::thread user([&] {
      while (reader_thread == 0 || !Asleep(reader_thread)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (terminate) {
        machine.RequestTerminate();
      } else {
        machine.PressCtrlBreak();
      }
    });
    int status = machine.Run(&ReadTheWaitingDevice);
    user.join();
    ::close(master);
    ::close(slave);
    EXPECT_EQ(status, 255) << terminate;
    std::vector<TraceKind> kinds = host.Kinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(),
                        terminate ? TraceKind::kTerminate : TraceKind::kBreak),
              kinds.end());
    EXPECT_EQ(kinds.back(), TraceKind::kExit);
    EXPECT_EQ(host.console, terminate ? "" : "^C\n");
  }
}

// The calls of pc.h go to the machine bound last, and back to the one before when its binding
// ends (a test's machine around a Run of another).
TEST(Binding, AnInnerBindingGivesTheCallsBackWhenItEnds) {
  TestMachine outer;
  {
    RecordingHost host;
    InstantPacer pacer;
    Machine inner({}, host, pacer);
    Machine::Binding binding(inner);
    Sound(100);
    EXPECT_EQ(inner.speaker().hz(), 100);
    EXPECT_EQ(&Machine::Bound(), &inner);
  }
  Sound(200);
  EXPECT_EQ(outer.machine.speaker().hz(), 200);
  EXPECT_EQ(&Machine::Bound(), &outer.machine);
}

// Program faults end one way: a line on standard error and abort, whatever the program catches.
TEST(MachineDeathTest, ProgramFaultsAbortWithOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(NoSound(),
               "^vorintro: program fault: a PC service was called with no machine "
               "bound to this thread\n$");
  EXPECT_DEATH(
      {
        TestMachine t;
        try {
          Ptr(0xC000, 0);
        } catch (...) {
        }
      },
      "program fault: no emulated memory at segment C000");
}

}  // namespace
}  // namespace platform
