// The machine's side of the host boundary: what the emulated PC hands to a presenter (frames,
// speaker changes, console text for the terminal, standard output, a trace of platform events)
// and how a host decides what moving the clock costs (the pacer).
//
// Every callback runs on the machine's own thread, in emulated-time order, while the machine is
// stopped at the event's time. Anything handed over by reference or pointer is valid only for the
// duration of the call: a host that keeps it must copy it. The machine never waits for a host
// except through the pacer.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

// BIOS video modes the machine implements.
inline constexpr int kModeText = 0x03;      // 80 x 25 colour text
inline constexpr int kModeGraphics = 0x13;  // 320 x 200, 256 colours

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kGraphicsWidth = 320;
inline constexpr int kGraphicsHeight = 200;
inline constexpr int kGraphicsBytes = kGraphicsWidth * kGraphicsHeight;  // 64,000
inline constexpr int kDacEntries = 256;
inline constexpr int kDacBytes = kDacEntries * 3;  // 768: red, green, blue per entry, 6 bits each

// One displayed frame: the machine as it is at the start of a vertical retrace.
struct Frame {
  std::int64_t n = 0;        // 1 for the first frame after the first mode switch, then +1 each
  std::int64_t time_ns = 0;  // emulated time of the retrace start
  int mode = 0;              // kModeText or kModeGraphics
  // Mode 13h: kGraphicsBytes palette indices, row by row. Null in text mode.
  const std::uint8_t* pixels = nullptr;
  // Mode 03h: kTextColumns * kTextRows cells of (character, attribute), row by row. Null in 13h.
  const std::uint8_t* cells = nullptr;
  const std::uint8_t* dac = nullptr;  // kDacBytes, the DAC as it stands at this moment
  // Text mode: the attribute controller's palette, text colour 0-15 -> DAC index.
  const std::uint8_t* attribute_palette = nullptr;
  int cursor_row = 0;  // BIOS cursor, from 0; a row >= kTextRows is off the screen
  int cursor_column = 0;
  int cursor_start_line = 0;  // cursor shape: scan lines of the 16-line character cell
  int cursor_end_line = 0;
  // Frames since the current mode was set (from 0): the phase of the VGA's cursor and
  // character blink, which toggle every 8 and every 16 frames.
  std::int64_t frames_in_mode = 0;
};

// A change of the PC speaker at an emulated time: a tone starts (hz > 0) or stops (hz == 0).
struct SpeakerEvent {
  std::int64_t time_ns = 0;
  int hz = 0;
};

// The platform events the recorder's trace lists. Fields not named for a kind stay zero/empty.
enum class TraceKind {
  kStart,      // text: time of day "HH:MM:SS.ff"; size: free memory in bytes
  kMode,       // mode
  kFrame,      // n, mode
  kConsole,    // text: UTF-8 console text bound for the terminal
  kCell,       // x, y (from 0), ch, attr
  kCursor,     // x, y (from 0): the BIOS cursor was set
  kTone,       // hz
  kToneOff,    //
  kRandom,     // value: the draw (a real in [0, 1] or an integer); n: the bound of an integer draw,
               // 0 for a real draw
  kRandomize,  //
  kAlloc,      // size, ok
  kFree,       // size
  kOpen,       // text: name; access; error (0 = none)
  kRead,       // requested, got, error
  kClose,      // error
  kBreak,      // Ctrl-Break pressed
  kTerminate,  // the operating system's break request
  kExit,       // status
};

struct TraceEvent {
  std::int64_t time_ns = 0;
  TraceKind kind = TraceKind::kStart;
  std::string_view text;
  int mode = 0;
  std::int64_t n = 0;
  int x = 0, y = 0, ch = 0, attr = 0;
  int hz = 0;
  double value = 0;
  bool integer_draw = false;  // kRandom: value holds an integer
  std::int64_t size = 0;
  bool ok = false;
  int access = 0;
  int error = 0;
  std::int64_t requested = 0, got = 0;
  int status = 0;

  // Builders, so an event reads as one expression: TraceEvent::Of(kCell).WithX(3).WithY(4).
  static TraceEvent Of(TraceKind kind) {
    TraceEvent e;
    e.kind = kind;
    return e;
  }
  TraceEvent& WithText(std::string_view v) { return text = v, *this; }
  TraceEvent& WithMode(int v) { return mode = v, *this; }
  TraceEvent& WithN(std::int64_t v) { return n = v, *this; }
  TraceEvent& WithX(int v) { return x = v, *this; }
  TraceEvent& WithY(int v) { return y = v, *this; }
  TraceEvent& WithCh(int v) { return ch = v, *this; }
  TraceEvent& WithAttr(int v) { return attr = v, *this; }
  TraceEvent& WithHz(int v) { return hz = v, *this; }
  TraceEvent& WithValue(double v) { return value = v, *this; }
  TraceEvent& WithStatus(int v) { return status = v, *this; }
};

// What a presenter observes. Every hook has an empty default, so a host overrides only what it
// needs. Called on the machine's thread; see the lifetime rule at the top of this file.
class Host {
 public:
  virtual ~Host() = default;
  // False skips building frames (a speed-up for hosts that show nothing).
  virtual bool WantsFrames() const { return true; }
  virtual void OnFrame(const Frame& /*frame*/) {}
  virtual void OnSpeaker(const SpeakerEvent& /*event*/) {}
  // Console text written before the first mode switch, when the console is bound to the screen
  // the program was started on: the user's terminal. Already UTF-8.
  virtual void OnConsoleText(std::string_view /*utf8*/) {}
  // One byte written to the operating system's standard output (DOS function 06h).
  virtual void OnStandardOutput(char /*byte*/) {}
  virtual void OnTrace(const TraceEvent& /*event*/) {}
  // The program set a video mode (kModeText or kModeGraphics) at `time_ns`; the frames that follow
  // show it. Called after the mode's memory, DAC and timing are set, before its first frame.
  virtual void OnModeSwitch(int /*mode*/, std::int64_t /*time_ns*/) {}
  // The screen as the program left it, once, after the exit steps and before OnExit: a DOS
  // program's last screen stays on the monitor after it ends (the empty text screen after a
  // complete run, "^C" at its top after a Ctrl-Break, the mode-13h picture when the end came
  // there). `frame.n` is one past the last displayed frame, `frame.time_ns` the time of the end.
  // Not called when the program ended before its first mode switch (the screen was still the
  // user's terminal), nor when WantsFrames is false.
  virtual void OnFinalFrame(const Frame& /*frame*/) {}
  // The process is ending with this status; the last call the machine makes.
  virtual void OnExit(int /*status*/) {}
};

// Decides what moving the emulated clock costs. WaitUntil is called with non-decreasing times
// before the machine shows anything that happens at that time; an instant pacer returns at once,
// a real-time pacer sleeps until the wall clock has caught up.
class Pacer {
 public:
  virtual ~Pacer() = default;
  virtual void WaitUntil(std::int64_t emulated_ns) = 0;
};

class InstantPacer final : public Pacer {
 public:
  void WaitUntil(std::int64_t /*emulated_ns*/) override {}
};

}  // namespace platform
