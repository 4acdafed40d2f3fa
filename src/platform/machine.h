// The emulated PC: one object holding the VGA (DAC, CRT timing, text and mode-13h memory), the
// BIOS video and clock services, DOS files, heap and process end, the console, the speaker, the
// random source and the one machine clock. Tests create a fresh one for each case; a host
// creates one per run and calls Run with the program's entry.
//
// Time. The clock is integer nanoseconds since the program started. It moves only when the
// program waits (a poll of port 3DAh or INT 1Ah that sees nothing new skips to that source's
// next edge) or does costed work (a counted delay loop, a console write). Moving it hands the
// host every retrace start on the way (a Frame), pacing each through the Pacer first.
//
// Threads. Everything runs on the thread that calls Run, except PressCtrlBreak and
// RequestTerminate, which any thread (a window, a signal handler) may call.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crt.h"
#include "platform/dac.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "platform/random.h"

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

class Machine {
 public:
  Machine(const MachineConfig& config, Host& host, Pacer& pacer);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs `program` on this thread with the machine bound, until it ends the process (returning
  // from `program` ends it with status 0 through the exit steps). Returns the exit status after
  // the host's OnExit.
  int Run(void (*program)());

  // Thread-safe input. Ctrl-Break is noted and acted on by the console; the break request ends
  // the program at once with status 255 through the exit steps.
  void PressCtrlBreak() { async_break_.store(true, std::memory_order_relaxed); }
  void RequestTerminate() { async_terminate_.store(true, std::memory_order_relaxed); }

  // Binds the machine to the calling thread for the free functions of pc.h; for tests that call
  // them directly. Run binds by itself.
  class Binding {
   public:
    explicit Binding(Machine& machine);
    ~Binding();
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

   private:
    Machine* previous_;
  };
  static Machine& Bound();

  // --- Devices, as the free functions of pc.h reach them ---
  void Interrupt(std::uint8_t vector, Registers& regs);
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);
  std::uint8_t* Segment(std::uint16_t seg);
  void SetInterruptFlag(bool enabled);
  void* Allocate(std::size_t size);
  void Release(void* block, std::size_t size);
  void ConsoleGotoXY(int column, int row);
  int ConsoleWhereX() const { return cursor_column_ + 1; }
  int ConsoleWhereY() const { return cursor_row_ + 1; }
  void ConsoleTextColor(int colour);
  void ConsoleWrite(char ch);
  void SpeakerOn(int hz);
  void SpeakerOff();
  void DelayLoop(std::int32_t passes);
  double DrawReal();
  int DrawInt(int n);
  void Seed();
  [[noreturn]] void Exit(std::uint8_t status, std::string_view report);

  // --- Observation, for hosts and tests ---
  std::int64_t now_ns() const { return now_ns_; }
  int mode() const { return mode_; }
  const Dac& dac() const { return dac_; }
  const std::uint8_t* graphics_memory() const { return seg_a000_.data(); }
  const std::uint8_t* text_memory() const { return seg_b800_.data(); }
  bool interrupts_enabled() const { return interrupts_enabled_; }
  bool break_noted() const { return break_noted_; }
  int text_attribute() const { return text_attr_; }
  int speaker_hz() const { return speaker_hz_; }
  const Heap& heap() const { return heap_; }
  std::int64_t frames_shown() const { return frame_count_; }
  void EnableIoLog(bool on) { io_log_enabled_ = on; }
  const std::vector<IoRecord>& io_log() const { return io_log_; }
  // The BIOS tick count since midnight at the current time.
  std::int64_t TickCount() const;
  // Moves the clock to `ns` (not backwards), showing every retrace start on the way; what a
  // costed operation does. Public for tests and for hosts that wait on the machine.
  void AdvanceTo(std::int64_t ns);

 private:
  enum class PollSource { kNone, kRetrace, kTicks };

  // Clock and events.
  void AdvanceBy(std::int64_t ns) { AdvanceTo(now_ns_ + ns); }
  void CheckAsyncInput();
  void NoteBreak();
  void Terminate();
  void EmitFrame();
  void Trace(TraceEvent event);
  // A poll of `source` that sees `value`: true when the program is spinning on it, so the clock
  // may skip to the source's next edge. That takes a second repeat with nothing between: the
  // first read of a wait may repeat the last read of the wait before it (two WaitTicks(1) in a
  // row), and must still see that value rather than the next.
  bool Spinning(PollSource source, std::uint32_t value);
  void NotePoll(PollSource source, std::uint32_t value);
  // Called by every device entry point: a poll only fast-forwards when nothing came between it
  // and the previous polls of the same source.
  void NoteActivity() {
    last_poll_ = PollSource::kNone;
    CheckAsyncInput();
  }
  std::int64_t AbsoluteTicks() const;

  // Devices.
  void BiosVideo(Registers& regs);
  void SetMode(int mode);
  void SetCursor(int row, int column);
  void BiosClock(Registers& regs);
  void Dos(Registers& regs);
  std::uint8_t PollRetrace();
  void DosOpen(Registers& regs);
  void DosRead(Registers& regs);
  void DosClose(Registers& regs);
  void DosTime(Registers& regs);
  void ConsolePut(std::uint8_t ch);  // the write itself, with no break check
  void ConsoleScroll();
  void ConsoleToTerminal(std::uint8_t ch);

  MachineConfig config_;
  Host& host_;
  Pacer& pacer_;
  bool wants_frames_;

  std::int64_t now_ns_ = 0;
  std::atomic<bool> async_break_{false};
  std::atomic<bool> async_terminate_{false};
  bool break_scheduled_ = false;
  bool terminate_scheduled_ = false;
  bool exiting_ = false;
  bool ran_ = false;

  // Polls.
  PollSource last_poll_ = PollSource::kNone;
  std::uint32_t last_poll_value_ = 0;
  int poll_repeats_ = 0;  // polls in a row of last_poll_ that saw last_poll_value_ again
  std::int64_t midnights_reported_ = 0;

  // VGA.
  int mode_ = 0;  // 0 until the first mode switch
  CrtTiming crt_;
  std::int64_t mode_epoch_ns_ = 0;
  std::int64_t frames_in_mode_ = 0;    // retraces shown since the mode switch
  std::int64_t next_retrace_ns_ = -1;  // -1: no display yet
  std::int64_t frame_count_ = 0;
  Dac dac_;
  std::array<std::uint8_t, 65536> seg_a000_{};
  std::array<std::uint8_t, 32768> seg_b800_{};
  int cursor_row_ = 0, cursor_column_ = 0;  // BIOS cursor, from 0
  int cursor_start_line_ = 13, cursor_end_line_ = 14;
  bool interrupts_enabled_ = true;

  // Console.
  bool console_on_terminal_ = true;
  int text_attr_ = 0x07;
  bool break_noted_ = false;

  // DOS.
  Heap heap_;
  std::map<std::uint16_t, int> handles_;  // DOS handle -> host descriptor
  std::uint16_t next_handle_ = 5;         // 0-4 are DOS's standard devices

  int speaker_hz_ = 0;
  RandomSource random_;

  bool io_log_enabled_ = false;
  std::vector<IoRecord> io_log_;
};

}  // namespace platform
