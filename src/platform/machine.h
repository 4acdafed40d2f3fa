// The emulated PC: the one machine clock, its scheduled and asynchronous input, the exit steps,
// and the wiring of the devices it owns (Vga, BiosClock, Console, DosFiles, Heap, Speaker,
// RandomSource, PollWatch) to the ports, interrupts and run-time calls of pc.h. Tests create a
// fresh one for each case; a host creates one per run and calls Run with the program's entry. A
// host sees Run, the input calls and the Host interface (host.h); the devices' services are
// reachable from the free functions of pc.h only, through the machine's one door (the Runtime,
// runtime.h), and tests observe them through the const views below.
//
// Time. The clock is integer nanoseconds since the program started. It moves only when the
// program waits (a poll of port 3DAh or INT 1Ah that sees nothing new skips to that source's
// next edge) or does costed work (a counted delay loop, a console write). Moving it hands the
// host every retrace start on the way (a Frame), pacing each through the Pacer first.
//
// Threads. Everything runs on the thread that calls Run, except PressCtrlBreak, PressCtrlC and
// RequestTerminate, which any thread (a window, a signal handler) may call.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios_clock.h"
#include "platform/break_rule.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "platform/poll_watch.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/speaker.h"
#include "platform/trace_sink.h"
#include "platform/vga.h"
#include "platform/waker.h"

namespace platform {

// The emulated processor's speed: what the costed operations take. Chosen so that the credits
// type as a 1990s PC typed them: each of the 76 characters buzzes for a counted loop of 5,001
// passes (about 20 ms here), and its streak of up to 51 cells is drawn and wiped one console
// write at a time, 0.3 ms a write, so the longest streak stays on the screen for more than one
// frame (14.3 ms) and the four lines take about 3.4 s in all.
inline constexpr std::int64_t kDelayLoopPassNs = 4'000;
inline constexpr std::int64_t kConsoleWriteNs = 300'000;

struct MachineConfig {
  std::int64_t start_time_of_day_ns = 0;  // after midnight
  std::int64_t free_memory = kDefaultFreeMemory;
  // Scheduled input at emulated times (negative: none): the Ctrl-Break key, and the operating
  // system's break request.
  std::int64_t break_at_ns = -1;
  std::int64_t terminate_at_ns = -1;
  // The host folder that DOS takes as its current directory, as an emulator mounts a folder as
  // a drive; empty: the process's current directory.
  std::string dos_directory{};
};

// Thrown by the last exit step to end the program; caught by Machine::Run only. Deliberately
// not a std::exception, so that no handler for ordinary errors can swallow it.
struct ProcessExit {
  int status;
};

// One access of the machine's I/O log (for tests of the port-level protocol).
struct IoRecord {
  enum class Op { kIn, kOut, kCli, kSti };
  Op op;
  std::uint16_t port;
  std::uint8_t value;
  std::int64_t time_ns;
};

class Machine final : private Runtime {
 public:
  Machine(const MachineConfig& config, Host& host, Pacer& pacer);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs `program` on this thread with the machine bound, until it ends the process (returning
  // from `program` ends it with status 0 through the exit steps). Returns the exit status after
  // the host's OnExit.
  int Run(void (*program)());

  // Thread-safe input, also from a signal handler. The Ctrl-Break key is noted and acted on by
  // the console. The operating system's Ctrl-C break request ends the program at once with
  // status 255 through the exit steps: PressCtrlC as DOS makes it for the Ctrl+C key, echoing
  // "^C" and a line end through the console first; RequestTerminate without the echo (a quit:
  // a signal to end, a closed window, a player's quit key). Each also ends a host call that
  // waits (a read of a device that brings nothing), at once, with 255 through the exit steps.
  void PressCtrlBreak() {
    async_break_.store(true, std::memory_order_relaxed);
    waker_.Wake();
  }
  void PressCtrlC() {
    async_ctrl_c_.store(true, std::memory_order_relaxed);
    waker_.Wake();
  }
  void RequestTerminate() {
    async_terminate_.store(true, std::memory_order_relaxed);
    waker_.Wake();
  }

  // Binds the machine to the calling thread for the free functions of pc.h; for tests that call
  // them directly. Run binds by itself.
  class Binding {
   public:
    explicit Binding(Machine& machine);
    ~Binding();
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

   private:
    Runtime::Binding runtime_;
    Machine* previous_;
  };
  // The machine bound to the calling thread (for a test's program that presses a key itself).
  static Machine& Bound();

  // --- Observation, for tests ---
  std::int64_t now_ns() const { return now_ns_; }
  const Vga& vga() const { return vga_; }
  const BiosClock& bios_clock() const { return clock_; }
  const Console& console() const { return console_; }
  const Heap& heap() const { return heap_; }
  const Speaker& speaker() const { return speaker_; }
  const DosFiles& files() const { return files_; }
  // Shorthands for the VGA's views.
  int mode() const { return vga_.mode(); }
  const Dac& dac() const { return vga_.dac(); }
  const std::uint8_t* graphics_memory() const { return vga_.graphics_memory(); }
  const std::uint8_t* text_memory() const { return vga_.text_memory(); }
  std::int64_t frames_shown() const { return vga_.frames_shown(); }
  bool interrupts_enabled() const { return interrupts_enabled_; }
  bool break_noted() const { return break_noted_; }
  void EnableIoLog(bool on) { io_log_enabled_ = on; }
  const std::vector<IoRecord>& io_log() const { return io_log_; }
  // The BIOS tick count since midnight at the current time.
  std::int64_t TickCount() const { return clock_.TickCount(now_ns_); }
  // Moves the clock to `ns` (not backwards), showing every retrace start on the way; what a
  // costed operation does. Public for tests and for hosts that wait on the machine.
  void AdvanceTo(std::int64_t ns);

 private:
  // The runtime's services (runtime.h), the one door the free functions of pc.h go through.
  // Ports, memory and interrupts are routed in routing.cpp, the rest is in machine.cpp.
  void Interrupt(std::uint8_t vector, Registers& regs) override;
  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;
  void OutWord(std::uint16_t port, std::uint16_t value) override;
  std::uint8_t* Address(std::uint16_t seg, std::uint16_t ofs) override;
  void SetInterruptFlag(bool enabled) override;
  void* Allocate(std::size_t size) override;
  void Release(void* block, std::size_t size) override;
  void ConsoleGoTo(int column, int row) override;
  int ConsoleColumn() override { return console_.WhereX(); }
  int ConsoleRow() override { return console_.WhereY(); }
  void ConsoleColour(int colour) override;
  void ConsoleWrite(char ch) override;
  void SpeakerOn(int hz) override;
  void SpeakerOff() override;
  void DelayLoop(std::int32_t passes) override;
  double DrawReal() override;
  int DrawInt(int n) override;
  void Seed() override;
  [[noreturn]] void Exit(std::uint8_t status, std::string_view report) override;

  // Routing (routing.cpp): the interrupts' services and the retrace poll.
  std::uint8_t* Segment(std::uint16_t seg);
  void BiosVideo(Registers& regs);
  void SetMode(int mode);
  void BiosTimeOfDay(Registers& regs);
  void Dos(Registers& regs);
  std::uint8_t PollRetrace();

  // Clock and events.
  void AdvanceBy(std::int64_t ns) { AdvanceTo(now_ns_ + ns); }
  // Does what the break rule (break_rule.h) says for the input as it stands, at `at`, until it
  // says to go on; an end does not return. Takes nothing during the exit steps.
  void ActOnInput(BreakPoint at);
  BreakInput PendingInput() const;
  void NoteBreak();
  [[noreturn]] void Terminate(bool echo);
  // Whether a waiting host call is to give up: the rule would act on the input at the console.
  bool StopWanted() const;
  // Ends the program after a waiting host call gave up: the break request's end, or the
  // Ctrl-Break's ("^C", 255).
  [[noreturn]] void EndWaitingCall();
  void EmitFrame();
  void HandOverFinalFrame();
  void Trace(TraceEvent event) const { trace_.Emit(event, now_ns_); }
  // Called by every device entry point: a poll only fast-forwards when nothing came between it
  // and the previous polls of the same source.
  void NoteActivity() {
    polls_.OtherActivity();
    ActOnInput(BreakPoint::kBetweenSteps);
  }

  MachineConfig config_;
  Host& host_;
  Pacer& pacer_;
  bool wants_frames_;

  std::int64_t now_ns_ = 0;
  std::atomic<bool> async_break_{false};
  std::atomic<bool> async_ctrl_c_{false};
  std::atomic<bool> async_terminate_{false};
  bool break_scheduled_ = false;
  bool terminate_scheduled_ = false;
  bool exiting_ = false;
  bool ran_ = false;

  bool break_noted_ = false;
  bool interrupts_enabled_ = true;
  TraceSink trace_;

  // Devices.
  Waker waker_;  // before the devices that wait on it
  Vga vga_;
  BiosClock clock_;
  Console console_;
  DosFiles files_;
  Heap heap_;
  Speaker speaker_;
  RandomSource random_;
  PollWatch polls_;

  bool io_log_enabled_ = false;
  std::vector<IoRecord> io_log_;
};

}  // namespace platform
