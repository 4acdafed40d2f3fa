// The machine's clock, its scheduled and asynchronous input, frames, ports and the exit steps.
// Each device's services live in a file of its own (bios_video.cpp, bios_clock.cpp, dos.cpp,
// console.cpp); runtime.cpp binds the free functions of pc.h to the bound machine.
#include "platform/machine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/clock.h"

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
      heap_(config.free_memory) {
  break_scheduled_ = config.break_at_ns >= 0;
  terminate_scheduled_ = config.terminate_at_ns >= 0;
  midnights_reported_ = AbsoluteTicks() / kTicksPerDay;
  dac_.Load(TextModePalette());
}

Machine::~Machine() {
  for (auto& [handle, fd] : handles_) ::close(fd);
}

Machine::Binding::Binding(Machine& machine) : previous_(bound_machine) {
  bound_machine = &machine;
}

Machine::Binding::~Binding() {
  bound_machine = previous_;
}

Machine& Machine::Bound() {
  if (bound_machine == nullptr) {
    std::fputs("vorintro: a PC service was called with no machine bound to this thread\n", stderr);
    std::abort();
  }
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
    CheckAsyncInput();
    program();
    Exit(0, {});
  } catch (const ProcessExit& end) {
    status = end.status;
  }
  host_.OnExit(status);
  return status;
}

// --- Clock ---------------------------------------------------------------------------------

void Machine::AdvanceTo(std::int64_t target) {
  CheckAsyncInput();
  while (true) {
    std::int64_t next_break = break_scheduled_ ? config_.break_at_ns : kNever;
    std::int64_t next_terminate = terminate_scheduled_ ? config_.terminate_at_ns : kNever;
    std::int64_t next_frame = next_retrace_ns_ >= 0 ? next_retrace_ns_ : kNever;
    std::int64_t next = std::min({next_break, next_terminate, next_frame});
    if (exiting_) next = next_frame;  // the exit steps take no more input
    if (next > target) break;
    now_ns_ = std::max(now_ns_, next);
    pacer_.WaitUntil(now_ns_);
    if (!exiting_ && next == next_terminate) {
      terminate_scheduled_ = false;
      Terminate();
    }
    if (!exiting_ && next == next_break) {
      break_scheduled_ = false;
      NoteBreak();
    }
    if (next == next_frame) EmitFrame();
    CheckAsyncInput();
  }
  if (target > now_ns_) {
    now_ns_ = target;
    pacer_.WaitUntil(now_ns_);
  }
  CheckAsyncInput();
}

void Machine::CheckAsyncInput() {
  if (exiting_) return;
  if (async_terminate_.load(std::memory_order_relaxed) &&
      async_terminate_.exchange(false, std::memory_order_relaxed))
    Terminate();
  if (async_break_.load(std::memory_order_relaxed) &&
      async_break_.exchange(false, std::memory_order_relaxed))
    NoteBreak();
}

void Machine::NoteBreak() {
  break_noted_ = true;
  Trace(TraceEvent::Of(TraceKind::kBreak));
}

void Machine::Terminate() {
  Trace(TraceEvent::Of(TraceKind::kTerminate));
  Exit(255, {});
}

std::int64_t Machine::AbsoluteTicks() const {
  return TicksAt(config_.start_time_of_day_ns + now_ns_);
}

std::int64_t Machine::TickCount() const {
  return AbsoluteTicks() % kTicksPerDay;
}

void Machine::EmitFrame() {
  ++frame_count_;
  Trace(TraceEvent::Of(TraceKind::kFrame).WithMode(mode_).WithN(frame_count_));
  if (wants_frames_) {
    Frame frame;
    frame.n = frame_count_;
    frame.time_ns = now_ns_;
    frame.mode = mode_;
    frame.dac = dac_.data();
    frame.frames_in_mode = frames_in_mode_;
    if (mode_ == kModeGraphics) {
      frame.pixels = seg_a000_.data();
    } else {
      frame.cells = seg_b800_.data();
      frame.attribute_palette = kTextAttributePalette.data();
      frame.cursor_row = cursor_row_;
      frame.cursor_column = cursor_column_;
      frame.cursor_start_line = cursor_start_line_;
      frame.cursor_end_line = cursor_end_line_;
    }
    host_.OnFrame(frame);
  }
  ++frames_in_mode_;
  next_retrace_ns_ = mode_epoch_ns_ + RetraceStartNs(crt_, frames_in_mode_);
}

void Machine::Trace(TraceEvent event) {
  event.time_ns = now_ns_;
  host_.OnTrace(event);
}

// --- Ports -----------------------------------------------------------------------------------

std::uint8_t Machine::In(std::uint16_t port) {
  std::uint8_t value = 0xFF;  // an unconnected port reads as all ones
  if (port == 0x3DA) {
    value = PollRetrace();
  } else {
    NoteActivity();
    if (port == 0x3C9) value = dac_.ReadData();
    if (port == 0x3C7) value = dac_.State();
  }
  if (io_log_enabled_) io_log_.push_back({IoRecord::Op::kIn, port, value, now_ns_});
  return value;
}

void Machine::Out(std::uint16_t port, std::uint8_t value) {
  NoteActivity();
  if (io_log_enabled_) io_log_.push_back({IoRecord::Op::kOut, port, value, now_ns_});
  switch (port) {
    case 0x3C7:
      dac_.SetReadIndex(value);
      break;
    case 0x3C8:
      dac_.SetWriteIndex(value);
      break;
    case 0x3C9:
      dac_.WriteData(value);
      break;
    default:
      break;  // no other register is emulated
  }
}

// Input status 1, bit 3. Before the first mode switch no display is running; the bit then
// reads clear and a spin on it would never end, so nothing in the program polls it then.
std::uint8_t Machine::PollRetrace() {
  auto sample = [this] {
    if (mode_ == 0) return std::uint8_t{0};
    return InRetrace(crt_, now_ns_ - mode_epoch_ns_) ? std::uint8_t{0x08} : std::uint8_t{0};
  };
  std::uint8_t value = sample();
  if (mode_ != 0 && Spinning(PollSource::kRetrace, value)) {
    AdvanceTo(mode_epoch_ns_ + NextRetraceEdge(crt_, now_ns_ - mode_epoch_ns_));
    value = sample();
  }
  NotePoll(PollSource::kRetrace, value);
  return value;
}

bool Machine::Spinning(PollSource source, std::uint32_t value) {
  return last_poll_ == source && value == last_poll_value_ && poll_repeats_ >= 1;
}

void Machine::NotePoll(PollSource source, std::uint32_t value) {
  bool repeat = last_poll_ == source && value == last_poll_value_;
  poll_repeats_ = repeat ? poll_repeats_ + 1 : 0;
  last_poll_ = source;
  last_poll_value_ = value;
}

std::uint8_t* Machine::Segment(std::uint16_t seg) {
  if (seg == kSegGraphics) return seg_a000_.data();
  if (seg == kSegText) return seg_b800_.data();
  std::fprintf(stderr, "vorintro: no emulated memory at segment %04X\n", seg);
  std::abort();
}

void Machine::SetInterruptFlag(bool enabled) {
  NoteActivity();
  interrupts_enabled_ = enabled;
  if (io_log_enabled_)
    io_log_.push_back({enabled ? IoRecord::Op::kSti : IoRecord::Op::kCli, 0, 0, now_ns_});
}

void Machine::Interrupt(std::uint8_t vector, Registers& regs) {
  switch (vector) {
    case 0x10:
      NoteActivity();
      BiosVideo(regs);
      break;
    case 0x1A:
      BiosClock(regs);  // a poll: it keeps its own activity rule
      break;
    case 0x21:
      NoteActivity();
      Dos(regs);
      break;
    default:
      NoteActivity();
      break;  // an interrupt with no handler returns with the registers as they were
  }
}

// --- Speaker, delay, random --------------------------------------------------------------------

void Machine::SpeakerOn(int hz) {
  NoteActivity();
  if (hz <= 0) return SpeakerOff();
  if (hz == speaker_hz_) return;
  speaker_hz_ = hz;
  host_.OnSpeaker({now_ns_, hz});
  Trace(TraceEvent::Of(TraceKind::kTone).WithHz(hz));
}

void Machine::SpeakerOff() {
  NoteActivity();
  if (speaker_hz_ == 0) return;
  speaker_hz_ = 0;
  host_.OnSpeaker({now_ns_, 0});
  Trace(TraceEvent::Of(TraceKind::kToneOff));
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
  regs.set_ah(0x2C);
  DosTime(regs);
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
    for (char c : std::string_view("^C\r\n")) ConsolePut(static_cast<std::uint8_t>(c));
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
