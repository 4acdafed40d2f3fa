// The machine's clock, its scheduled and asynchronous input, frames, the run-time library's
// services and the exit steps. Routing of ports and interrupts is in routing.cpp; each device is
// in a file of its own; runtime.cpp turns the free functions of pc.h into the bound runtime's
// services.
#include "platform/machine.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/fault.h"

namespace platform {

namespace {
thread_local Machine* bound_machine = nullptr;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
}  // namespace

Machine::Machine(const MachineConfig& config, Host& host, Pacer& pacer)
    : config_(config),
      host_(host),
      pacer_(pacer),
      wants_frames_(host.WantsFrames()),
      trace_(host),
      clock_(config.start_time_of_day_ns),
      console_(host, trace_, {vga_.Segment(kSegText), Vga::kTextSegmentBytes}),
      files_(trace_, config.dos_directory),
      heap_(config.free_memory),
      speaker_(host, trace_) {
  break_scheduled_ = config.break_at_ns >= 0;
  terminate_scheduled_ = config.terminate_at_ns >= 0;
}

Machine::~Machine() = default;

Machine::Binding::Binding(Machine& machine) : runtime_(machine), previous_(bound_machine) {
  bound_machine = &machine;
}

Machine::Binding::~Binding() {
  bound_machine = previous_;
}

Machine& Machine::Bound() {
  if (bound_machine == nullptr)
    ProgramFault("a PC service was called with no machine bound to this thread");
  return *bound_machine;
}

int Machine::Run(void (*program)()) {
  if (ran_) throw std::logic_error("Machine::Run called twice: create a fresh machine per run");
  ran_ = true;
  Binding binding(*this);
  int status = 0;
  try {
    std::string tod = FormatTimeOfDay(config_.start_time_of_day_ns);
    TraceEvent start = TraceEvent::Of(TraceKind::kStart).WithText(tod);
    start.size = config_.free_memory;
    Trace(start);
    // Input scheduled for the start is taken before the program's first step, even if the
    // program then ends without ever moving the clock.
    AdvanceTo(now_ns_);
    program();
    Exit(0, {});
  } catch (const ProcessExit& end) {
    status = end.status;
  }
  HandOverFinalFrame();
  host_.OnExit(status);
  return status;
}

// --- Clock ---------------------------------------------------------------------------------

void Machine::AdvanceTo(std::int64_t target) {
  ActOnInput(BreakPoint::kBetweenSteps);
  while (true) {
    std::int64_t next_break = break_scheduled_ ? config_.break_at_ns : kNever;
    std::int64_t next_terminate = terminate_scheduled_ ? config_.terminate_at_ns : kNever;
    std::int64_t next_frame = vga_.next_retrace_ns() >= 0 ? vga_.next_retrace_ns() : kNever;
    std::int64_t next = std::min({next_break, next_terminate, next_frame});
    if (exiting_) next = next_frame;  // the exit steps take no more input
    if (next > target) break;
    now_ns_ = std::max(now_ns_, next);
    pacer_.WaitUntil(now_ns_);
    if (!exiting_ && next == next_terminate) {
      terminate_scheduled_ = false;
      Terminate(false);
    }
    if (!exiting_ && next == next_break) {
      break_scheduled_ = false;
      NoteBreak();
    }
    if (next == next_frame) EmitFrame();
    ActOnInput(BreakPoint::kBetweenSteps);
  }
  if (target > now_ns_) {
    now_ns_ = target;
    pacer_.WaitUntil(now_ns_);
  }
  ActOnInput(BreakPoint::kBetweenSteps);
}

// The asynchronous input is taken as the rule takes it: each flag is cleared as it is acted on.
void Machine::ActOnInput(BreakPoint at) {
  if (exiting_) return;
  while (true) {
    switch (NextBreakStep(PendingInput(), at)) {
      case BreakStep::kGoOn:
        return;
      case BreakStep::kNoteBreak:
        async_break_.store(false, std::memory_order_relaxed);
        NoteBreak();
        break;
      case BreakStep::kQuit:
        async_terminate_.store(false, std::memory_order_relaxed);
        Terminate(false);
      case BreakStep::kCtrlC:
        async_ctrl_c_.store(false, std::memory_order_relaxed);
        Terminate(true);
      case BreakStep::kActOnBreak:
        Exit(255, {});  // the exit steps write "^C" and a line end
    }
  }
}

BreakInput Machine::PendingInput() const {
  return {.quit = async_terminate_.load(std::memory_order_relaxed),
          .ctrl_c = async_ctrl_c_.load(std::memory_order_relaxed),
          .ctrl_break = async_break_.load(std::memory_order_relaxed),
          .break_noted = break_noted_};
}

void Machine::NoteBreak() {
  break_noted_ = true;
  Trace(TraceEvent::Of(TraceKind::kBreak));
}

// DOS echoes a Ctrl-C as "^C" and a line end before it calls the break handler; that echo
// stands for a Ctrl-Break noted before it too, which the exit steps then do not write again.
void Machine::Terminate(bool echo) {
  Trace(TraceEvent::Of(TraceKind::kTerminate));
  if (echo) {
    break_noted_ = false;
    for (char c : std::string_view("^C\r\n")) console_.Put(static_cast<std::uint8_t>(c), now_ns_);
  }
  Exit(255, {});
}

bool Machine::StopWanted() const {
  return NextBreakStep(PendingInput(), BreakPoint::kConsole) != BreakStep::kGoOn;
}

void Machine::EndWaitingCall() {
  ActOnInput(BreakPoint::kConsole);
  Exit(255, {});  // the input the call gave up for was taken by another look: end all the same
}

void Machine::EmitFrame() {
  Frame frame = vga_.ShowFrame(now_ns_, console_.cursor_row(), console_.cursor_column());
  Trace(TraceEvent::Of(TraceKind::kFrame).WithMode(frame.mode).WithN(frame.n));
  if (wants_frames_) host_.OnFrame(frame);
}

// A DOS program's last screen stays on the monitor after it ends; before the first mode switch
// the screen is still the user's terminal, which holds the console's text already.
void Machine::HandOverFinalFrame() {
  if (!wants_frames_ || vga_.mode() == 0) return;
  host_.OnFinalFrame(vga_.StandingFrame(now_ns_, console_.cursor_row(), console_.cursor_column()));
}

void Machine::SetInterruptFlag(bool enabled) {
  NoteActivity();
  interrupts_enabled_ = enabled;
  if (io_log_enabled_)
    io_log_.push_back({enabled ? IoRecord::Op::kSti : IoRecord::Op::kCli, 0, 0, now_ns_});
}

// --- Console, speaker, delay, random ------------------------------------------------------------

void Machine::ConsoleGoTo(int column, int row) {
  NoteActivity();
  console_.GotoXY(column, row, now_ns_);
}

void Machine::ConsoleColour(int colour) {
  NoteActivity();
  console_.TextColor(colour);
}

// One write: the character, the processor's time for it, then a noted Ctrl-Break is acted on.
void Machine::ConsoleWrite(char ch) {
  NoteActivity();
  console_.Put(static_cast<std::uint8_t>(ch), now_ns_);
  AdvanceBy(kConsoleWriteNs);
  ActOnInput(BreakPoint::kConsole);
}

void Machine::SpeakerOn(int hz) {
  NoteActivity();
  speaker_.On(hz, now_ns_);
}

void Machine::SpeakerOff() {
  NoteActivity();
  speaker_.Off(now_ns_);
}

void Machine::DelayLoop(std::int32_t passes) {
  NoteActivity();
  if (passes > 0) AdvanceBy(passes * kDelayLoopPassNs);
}

double Machine::DrawReal() {
  NoteActivity();
  double r = random_.NextReal();
  Trace(TraceEvent::Of(TraceKind::kRandom).WithValue(r));
  return r;
}

int Machine::DrawInt(int n) {
  NoteActivity();
  int v = random_.NextInt(n);
  TraceEvent event = TraceEvent::Of(TraceKind::kRandom).WithN(n).WithValue(static_cast<double>(v));
  event.integer_draw = true;
  Trace(event);
  return v;
}

void Machine::Seed() {
  NoteActivity();
  Registers regs;
  clock_.ReadTime(regs, now_ns_);
  random_.Seed(static_cast<std::uint32_t>(regs.cx) << 16 | regs.dx);
  Trace(TraceEvent::Of(TraceKind::kRandomize));
}

// --- Heap ------------------------------------------------------------------------------------

void* Machine::Allocate(std::size_t size) {
  NoteActivity();
  void* block = heap_.Allocate(size);
  TraceEvent event = TraceEvent::Of(TraceKind::kAlloc);
  event.size = static_cast<std::int64_t>(size);
  event.ok = block != nullptr;
  Trace(event);
  return block;
}

void Machine::Release(void* block, std::size_t size) {
  NoteActivity();
  heap_.Release(block, size);
  TraceEvent event = TraceEvent::Of(TraceKind::kFree);
  event.size = static_cast<std::int64_t>(size);
  Trace(event);
}

// --- Exit steps ------------------------------------------------------------------------------

void Machine::Exit(std::uint8_t status, std::string_view report) {
  NoteActivity();
  exiting_ = true;
  int code = status;
  // 1. Close the console's input; flush its output, acting on a noted Ctrl-Break: "^C" and a
  //    line end, and the program ends with 255 and no report.
  if (break_noted_) {
    break_noted_ = false;
    for (char c : std::string_view("^C\r\n")) console_.Put(static_cast<std::uint8_t>(c), now_ns_);
    code = 255;
    report = {};
  }
  // 2. Put back the interrupt handlers of the run-time library: nothing to undo here.
  // 3. The fatal-error report, a character at a time to standard output.
  for (char c : report) {
    Registers regs;
    regs.set_ah(0x06);
    regs.dx = static_cast<std::uint8_t>(c);
    Dos(regs);
  }
  // 4. DOS function 4Ch: end with an 8-bit status. Video mode, palette and speaker stay.
  Trace(TraceEvent::Of(TraceKind::kExit).WithStatus(code));
  throw ProcessExit{code};
}

}  // namespace platform
