// The web player's entry points, called from the page (page/player.js). One run at a time:
// vorintro_play runs a fresh intro to its end, giving the browser its thread between slices (it
// is asynchronous to the page through Asyncify), and the other calls are what the page does
// meanwhile: read the picture and the emulated time, pull sound, press keys.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/common/geometry.h"
#include "host/web/text_font.h"
#include "host/web/web_host.h"
#include "intro/intro.h"
#include "platform/clock.h"
#include "platform/machine.h"

// The page's console: text the intro writes to the user's screen before its first mode switch
// (the message for a missing data file) and its standard output (a fatal-error report).
EM_JS(void, vorintro_page_text, (const char* utf8, int length),
      { Module["onText"](UTF8ToString(utf8, length)); });

// The machine has run ahead and is about to sleep: the page pulls sound and plans its pictures.
EM_JS(void, vorintro_page_slice, (), { Module["onSlice"](); });

namespace {

// The status of a run that could not start: the recorder's status for a tool failure.
constexpr int kBadRequest = 64;
constexpr std::size_t kMaxAudioBlock = 16384;

// What one run owns, made fresh for each. The machine lives here, not on vorintro_play's stack,
// so that the page's calls reach it only through a run that is still whole.
struct Run {
  host::SpeakerStream speaker{/*filtered=*/true};
  host::WebPacer pacer{vorintro_page_slice};
  host::WebHost host;
  platform::Machine machine;
  Run(const platform::MachineConfig& config, host::WebHost::TextSink text)
      : host(speaker, std::move(text)), machine(config, host, pacer) {}
};

struct Player {
  host::Font font = host::CompiledTextFont();
  // The current run, or the last one (its picture stays on the page, its sound runs out).
  std::unique_ptr<Run> run;
  bool running = false;
  std::array<std::int16_t, kMaxAudioBlock> audio{};
};

Player& ThePlayer() {
  static Player player;
  return player;
}

void PageText(std::string_view utf8) {
  vorintro_page_text(utf8.data(), static_cast<int>(utf8.size()));
}

// The emulated time now on the page's clock: of the run going on, else where the last one ended.
std::int64_t EmulatedNowNs(const Run& run) {
  return run.pacer.EmulatedNow().value_or(0);
}

// Clears `running` however vorintro_play is left, a C++ exception included.
class RunningFlag {
 public:
  explicit RunningFlag(bool& running) : running_(running) { running_ = true; }
  ~RunningFlag() { running_ = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

 private:
  bool& running_;
};

}  // namespace

extern "C" {

// Runs the intro once, the time of day at its start given as "HH:MM:SS" or "HH:MM:SS.ff", from
// the current directory of the emulated PC (where the page put DAZAREVI.DAT). Returns the exit
// status; 64 with one line on the page for a malformed time, or when a run is already going.
// A run the page abandons (a JavaScript exception through this call) leaves this module for
// good: the page then starts the next run in a fresh instance.
EMSCRIPTEN_KEEPALIVE int vorintro_play(const char* start_time) {
  Player& p = ThePlayer();
  if (p.running) {
    PageText("vorintro: the intro is already running\n");
    return kBadRequest;
  }
  std::optional<std::int64_t> start = platform::ParseTimeOfDay(start_time);
  if (!start) {
    PageText("start: expected HH:MM:SS or HH:MM:SS.ff, not " + std::string(start_time) + "\n");
    return kBadRequest;
  }
  platform::MachineConfig config;
  config.start_time_of_day_ns = *start;
  RunningFlag running(p.running);
  p.run.reset();
  p.run = std::make_unique<Run>(config, PageText);
  return p.run->machine.Run(&intro::RunIntro);
}

// The console's Ctrl-Break key.
EMSCRIPTEN_KEEPALIVE void vorintro_ctrl_break() {
  Player& p = ThePlayer();
  if (p.running) p.run->machine.PressCtrlBreak();
}

// The operating system's break request: the run ends at once with status 255, and the pictures
// not shown yet are dropped.
EMSCRIPTEN_KEEPALIVE void vorintro_terminate() {
  Player& p = ThePlayer();
  if (!p.running) return;
  p.run->machine.RequestTerminate();
  p.run->host.picture().DropQueued();
}

// The machine's emulated time in seconds: of the run going on, else where the last one ended.
EMSCRIPTEN_KEEPALIVE double vorintro_emulated_seconds() {
  const Player& p = ThePlayer();
  return p.run ? static_cast<double>(p.run->machine.now_ns()) / 1e9 : 0.0;
}

// The emulated time in milliseconds that the page's clock stands at now (the machine runs up to
// WebPacer::kLeadMaxNs ahead of it); 0 before the first run.
EMSCRIPTEN_KEEPALIVE double vorintro_clock_ms() {
  const Player& p = ThePlayer();
  return p.run ? static_cast<double>(EmulatedNowNs(*p.run)) / 1e6 : 0.0;
}

// Makes the newest picture due by emulated time `ms` the one to show; 1 when it changed (read it
// with the calls below), else 0.
EMSCRIPTEN_KEEPALIVE int vorintro_picture_advance(double ms) {
  Player& p = ThePlayer();
  return p.run && p.run->host.picture().Advance(std::llround(ms * 1e6)) ? 1 : 0;
}

// The emulated time in milliseconds of the next picture to show, or -1 when the machine has not
// shown one yet.
EMSCRIPTEN_KEEPALIVE double vorintro_picture_next_ms() {
  const Player& p = ThePlayer();
  if (!p.run) return -1.0;
  const std::optional<std::int64_t> next = p.run->host.picture().next_time_ns();
  return next ? static_cast<double>(*next) / 1e6 : -1.0;
}

// The picture to show (see WebPicture): its frame number at emulated time `ms`, its size and its
// RGBA pixels. Before the first picture of a run the size is 0 x 0 and the pixels null.
EMSCRIPTEN_KEEPALIVE double vorintro_picture_frame(double ms) {
  const Player& p = ThePlayer();
  return p.run ? static_cast<double>(p.run->host.picture().FrameAt(std::llround(ms * 1e6))) : 0.0;
}
EMSCRIPTEN_KEEPALIVE int vorintro_picture_width() {
  const Player& p = ThePlayer();
  return p.run ? p.run->host.picture().width() : 0;
}
EMSCRIPTEN_KEEPALIVE int vorintro_picture_height() {
  const Player& p = ThePlayer();
  return p.run ? p.run->host.picture().height() : 0;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vorintro_picture_rgba() {
  Player& p = ThePlayer();
  return p.run ? p.run->host.picture().Rgba(p.font) : nullptr;
}

// The next `count` (at most 16384) samples of the speaker, 16-bit at 48 kHz, filtered as in the
// window; silence when no run has started. `lead_ms` is how long after now the last of them will
// be heard (what the page's audio holds before them, and their own length): the stream places
// them by it. The samples stay valid until the next call.
EMSCRIPTEN_KEEPALIVE const std::int16_t* vorintro_audio_fill(int count, double lead_ms) {
  Player& p = ThePlayer();
  const std::size_t n = count < 0 ? 0 : std::min<std::size_t>(count, kMaxAudioBlock);
  std::span<std::int16_t> out(p.audio.data(), n);
  std::optional<std::int64_t> now = p.run ? p.run->pacer.EmulatedNow() : std::nullopt;
  if (now) {
    p.run->speaker.Fill(out, *now + std::llround(lead_ms * 1e6));
  } else {
    std::fill(out.begin(), out.end(), std::int16_t{0});
  }
  return p.audio.data();
}

// Where the page draws, by the window's rule, in device pixels: the largest 4:3 picture in an
// output of `width` x `height` (x, y, width, height), then the whole-factor prescale of a
// source for it (width, height). The six numbers stay valid until the next call.
EMSCRIPTEN_KEEPALIVE const int* vorintro_layout(int width, int height, int source_width,
                                                int source_height) {
  static std::array<int, 6> layout{};
  const host::PixelRect picture = host::LetterboxRect({width, height});
  const host::PixelSize prescaled =
      host::PrescaleSize({source_width, source_height}, {picture.width, picture.height});
  layout = {picture.x, picture.y, picture.width, picture.height, prescaled.width, prescaled.height};
  return layout.data();
}

}  // extern "C"
