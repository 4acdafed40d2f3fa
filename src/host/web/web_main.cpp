// The web player's entry points, called from the page (page/player.js). One run at a time:
// vorintro_play runs a fresh intro to its end, giving the browser its thread at every wait (it
// is asynchronous to the page through Asyncify), and the other calls are what the page does
// meanwhile: read the picture and the emulated time, pull sound, press keys, pause and seek.
// A seek replays the run up to its moment on a fresh machine (host/common/seek.h), inside the
// same vorintro_play, which returns the status of the machine that finally ends.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/common/geometry.h"
#include "host/common/player_actions.h"
#include "host/common/seek.h"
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
  // Seeking: the request the page made since the machine last ran, the flag that stops the
  // machine for it, what the run noted for the next replay, and the run's scenes and length.
  host::SeekRequest request;
  std::atomic<bool> stop{false};
  bool ending = false;  // a break request came: no more seeks, and every machine ends
  host::RunLog log;
  host::RunMap map;
  std::array<std::int16_t, kMaxAudioBlock> audio{};
};

Player& ThePlayer() {
  static Player player;
  return player;
}

void PageText(std::string_view utf8) {
  vorintro_page_text(utf8.data(), static_cast<int>(utf8.size()));
}

// Moves made before the machine ran again add up. Nothing once no run goes on or a break
// request came.
void Seek(const std::function<void(host::SeekRequest&)>& move) {
  Player& p = ThePlayer();
  if (!p.running || p.ending) return;
  move(p.request);
  if (!p.request.empty()) p.stop = true;
}

}  // namespace

extern "C" {

// Runs the intro once, the time of day at its start given as "HH:MM:SS" or "HH:MM:SS.ff", from
// the current directory of the emulated PC (where the page put DAZAREVI.DAT), showing it from
// `from_seconds` on (a replay to that moment first). Returns the exit status; 64 with one line
// on the page for a malformed time, or when a run is already going.
EMSCRIPTEN_KEEPALIVE int vorintro_play(const char* start_time, double from_seconds) {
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
  p.map = host::MapRun(config);
  p.pacer->WatchStop(&p.stop);
  p.request = {};
  p.log = {};  // nothing of the run before
  p.stop = false;
  p.ending = false;
  p.running = true;
  host::Span span{std::max<std::int64_t>(0, std::llround(from_seconds * 1e9)), host::kEndOfRun};
  platform::MachineConfig replay_config = config;
  int status = 0;
  while (true) {
    host::Replay replay(*p.host, *p.pacer, replay_config, span, &p.stop, &p.log);
    p.machine = &replay.machine();
    if (p.ending) replay.machine().RequestTerminate();
    const std::optional<int> ended = replay.Run();
    p.last_emulated_ns = replay.machine().now_ns();
    p.machine = nullptr;
    if (ended) {
      status = *ended;
      break;
    }
    span.from_ns = host::SeekTarget(p.request, p.host->position_ns(), replay.filter(), p.log);
    replay_config = p.log.SeekTo(config, span.from_ns);
    p.request = {};
    p.stop = false;
    p.pacer->Restart();
    p.speaker->Restart();
  }
  p.running = false;
  return status;
}

// The console's Ctrl-Break key.
EMSCRIPTEN_KEEPALIVE void vorintro_ctrl_break() {
  if (ThePlayer().machine != nullptr) ThePlayer().machine->PressCtrlBreak();
}

// The operating system's break request: the run ends at once with status 255.
EMSCRIPTEN_KEEPALIVE void vorintro_terminate() {
  Player& p = ThePlayer();
  p.ending = p.running;
  if (p.pacer) p.pacer->SetPaused(false);  // a paused machine could not end
  if (p.machine != nullptr) p.machine->RequestTerminate();
}

// Seeks: to a moment, by some seconds from the frame shown, or by displayed frames.
EMSCRIPTEN_KEEPALIVE void vorintro_seek_to(double seconds) {
  Seek([seconds](host::SeekRequest& r) {
    r = {true, std::max<std::int64_t>(0, std::llround(seconds * 1e9)), 0, 0};
  });
}
EMSCRIPTEN_KEEPALIVE void vorintro_seek_by(double seconds) {
  Seek([seconds](host::SeekRequest& r) { r.by_ns += std::llround(seconds * 1e9); });
}
EMSCRIPTEN_KEEPALIVE void vorintro_step(int frames) {
  Seek([frames](host::SeekRequest& r) { r.frames += frames; });
}

// Pauses (1) or resumes (0): emulated time stands still and the machine waits.
EMSCRIPTEN_KEEPALIVE void vorintro_pause(int paused) {
  if (ThePlayer().pacer) ThePlayer().pacer->SetPaused(paused != 0);
}
EMSCRIPTEN_KEEPALIVE int vorintro_paused() {
  return ThePlayer().pacer && ThePlayer().pacer->paused() ? 1 : 0;
}

// The time of the frame shown, in seconds, and the name of the scene it belongs to ("" before
// the first).
EMSCRIPTEN_KEEPALIVE double vorintro_position_seconds() {
  const Player& p = ThePlayer();
  return p.host ? static_cast<double>(p.host->position_ns()) / 1e9 : 0.0;
}
EMSCRIPTEN_KEEPALIVE const char* vorintro_scene() {
  const Player& p = ThePlayer();
  return intro::SceneName(p.host ? p.host->scene() : intro::Scene::kNone);
}

// The run's length in seconds, and where each of its scenes begins (index from 0), as a run with
// no input gives them: for the timeline.
EMSCRIPTEN_KEEPALIVE double vorintro_length_seconds() {
  return static_cast<double>(ThePlayer().map.end_ns) / 1e9;
}
EMSCRIPTEN_KEEPALIVE int vorintro_scene_count() {
  return static_cast<int>(ThePlayer().map.scenes.size());
}
EMSCRIPTEN_KEEPALIVE double vorintro_scene_begins(int i) {
  const auto& scenes = ThePlayer().map.scenes;
  if (i < 0 || static_cast<std::size_t>(i) >= scenes.size()) return 0.0;
  return static_cast<double>(scenes[static_cast<std::size_t>(i)].begins_ns) / 1e9;
}
EMSCRIPTEN_KEEPALIVE const char* vorintro_scene_name(int i) {
  const auto& scenes = ThePlayer().map.scenes;
  if (i < 0 || static_cast<std::size_t>(i) >= scenes.size()) return "";
  return intro::SceneName(scenes[static_cast<std::size_t>(i)].scene);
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
