// The web player's entry points, called from the page (page/player.js). One run at a time:
// vorintro_play runs a fresh intro to its end, giving the browser its thread at every wait (it
// is asynchronous to the page through Asyncify), and the other calls are what the page does
// meanwhile: read the picture and the emulated time, pull sound, press keys.
#include <emscripten.h>

#include <array>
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

// A new picture is there to be shown.
EM_JS(void, vorintro_page_picture, (), { Module["onPicture"](); });

namespace {

// The status of a run that could not start: the recorder's status for a tool failure.
constexpr int kBadRequest = 64;
constexpr std::size_t kMaxAudioBlock = 16384;

struct Player {
  host::Font font = host::CompiledTextFont();
  std::unique_ptr<host::SpeakerStream> speaker;
  std::unique_ptr<host::WebPacer> pacer;
  std::unique_ptr<host::WebHost> host;
  platform::Machine* machine = nullptr;  // while a run lasts
  std::int64_t last_emulated_ns = 0;     // where the last run ended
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

}  // namespace

extern "C" {

// Runs the intro once, the time of day at its start given as "HH:MM:SS" or "HH:MM:SS.ff", from
// the current directory of the emulated PC (where the page put DAZAREVI.DAT). Returns the exit
// status; 64 with one line on the page for a malformed time, or when a run is already going.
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
  p.speaker = std::make_unique<host::SpeakerStream>(/*filtered=*/true);
  p.pacer = std::make_unique<host::WebPacer>();
  p.host = std::make_unique<host::WebHost>(*p.speaker, PageText, vorintro_page_picture);
  p.running = true;
  platform::Machine machine(config, *p.host, *p.pacer);
  p.machine = &machine;
  const int status = machine.Run(&intro::RunIntro);
  p.last_emulated_ns = machine.now_ns();
  p.machine = nullptr;
  p.running = false;
  return status;
}

// The console's Ctrl-Break key.
EMSCRIPTEN_KEEPALIVE void vorintro_ctrl_break() {
  if (ThePlayer().machine != nullptr) ThePlayer().machine->PressCtrlBreak();
}

// The operating system's break request: the run ends at once with status 255.
EMSCRIPTEN_KEEPALIVE void vorintro_terminate() {
  if (ThePlayer().machine != nullptr) ThePlayer().machine->RequestTerminate();
}

// The machine's emulated time in seconds: of the run going on, else where the last one ended.
EMSCRIPTEN_KEEPALIVE double vorintro_emulated_seconds() {
  const Player& p = ThePlayer();
  const std::int64_t ns = p.machine != nullptr ? p.machine->now_ns() : p.last_emulated_ns;
  return static_cast<double>(ns) / 1e9;
}

// The newest picture (see WebPicture): its serial, frame number, size and RGBA pixels. Before
// the first frame of a run the size is 0 x 0.
EMSCRIPTEN_KEEPALIVE double vorintro_picture_serial() {
  const Player& p = ThePlayer();
  return p.host ? static_cast<double>(p.host->picture().serial()) : 0.0;
}
EMSCRIPTEN_KEEPALIVE double vorintro_picture_frame() {
  const Player& p = ThePlayer();
  return p.host ? static_cast<double>(p.host->picture().frame_n()) : 0.0;
}
EMSCRIPTEN_KEEPALIVE int vorintro_picture_width() {
  const Player& p = ThePlayer();
  return p.host ? p.host->picture().width() : 0;
}
EMSCRIPTEN_KEEPALIVE int vorintro_picture_height() {
  const Player& p = ThePlayer();
  return p.host ? p.host->picture().height() : 0;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vorintro_picture_rgba() {
  Player& p = ThePlayer();
  return p.host ? p.host->picture().Rgba(p.font) : nullptr;
}

// The next `count` (at most 16384) samples of the speaker, 16-bit at 48 kHz, filtered as in the
// window, for the page's audio callback; silence when no run has started. The samples stay
// valid until the next call.
EMSCRIPTEN_KEEPALIVE const std::int16_t* vorintro_audio_fill(int count) {
  Player& p = ThePlayer();
  const std::size_t n = count < 0 ? 0 : std::min<std::size_t>(count, kMaxAudioBlock);
  std::span<std::int16_t> out(p.audio.data(), n);
  if (p.speaker && p.pacer) {
    p.speaker->Fill(out, p.pacer->EmulatedNow());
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
