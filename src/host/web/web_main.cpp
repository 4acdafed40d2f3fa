// The web player's entry points, called from the page (page/player.js). One run at a time:
// vorintro_play runs a fresh intro to its end, giving the browser its thread between slices (it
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

// The machine has run ahead and is about to sleep: the page pulls sound and plans its pictures.
EM_JS(void, vorintro_page_slice, (), { Module["onSlice"](); });

namespace {

// The status of a run that could not start: the recorder's status for a tool failure.
constexpr int kBadRequest = 64;
constexpr std::size_t kMaxAudioBlock = 16384;

// What one run owns, made fresh for each: the sound, the pacer and the pictures last the run; the
// machine is its replay's, a fresh one for each seek. The machines live here, not on
// vorintro_play's stack, so that the page's calls reach one only through a run that is still
// whole.
struct Run {
  host::SpeakerStream speaker{/*filtered=*/true};
  std::atomic<bool> stop{false};  // a seek wants the machine
  host::WebPacer pacer{vorintro_page_slice, stop};
  host::WebHost host;
  const platform::MachineConfig config;
  // The run's scenes and length as a run with no input has them, made when the page first asks
  // (MapRun: a whole run, unpaced). The intro's tables are the process's, one intro at a time:
  // so while a machine runs, it stops for the map and the run goes on where it stood.
  std::optional<host::RunMap> map;
  bool want_map = false;
  bool in_machine = false;  // a replay's intro is running (asleep in its pacer)
  host::RunLog log;         // what the replays noted, for the next one
  std::unique_ptr<host::Replay> replay;
  // The seek the page asked for since the machine last ran, and the frame shown when it began.
  host::SeekRequest request;
  std::int64_t request_shown_ns = 0;
  bool ending = false;  // a break request came: no more seeks, and every machine ends
  // A Ctrl-Break pressed while the machine was stopping: the moment it was pressed at, for the
  // next machine, as a replay takes a noted one.
  std::optional<std::int64_t> break_pending_ns;

  Run(const platform::MachineConfig& machine_config, host::WebHost::TextSink text)
      : host(speaker, std::move(text)), config(machine_config) {}

  int Play(std::int64_t from_ns);
  // The map, or null when it is not made yet: then made now, or asked of the machine (the page
  // then wakes it).
  const host::RunMap* Map();
  // The time of the frame whose picture the page shows (or is about to: the moment of a seek
  // before its picture came), by the page's clock, not the machine's.
  std::int64_t ShownNs() const;
  platform::Machine& machine() { return replay->machine(); }
};

// Each pass plays one machine until it ends the run or a seek (or the map) stops it. An ended
// run holds its machine until the page's clock has reached its end, so that a seek in its last
// moments (the machine runs ahead) still replays.
int Run::Play(std::int64_t from_ns) {
  host::Span span{from_ns, host::kEndOfRun};
  platform::MachineConfig next = config;
  while (true) {
    replay = std::make_unique<host::Replay>(host, pacer, next, span, &stop, &log);
    if (ending) machine().RequestTerminate();
    in_machine = true;
    const std::optional<int> status = replay->Run();
    in_machine = false;
    if (status && !ending && !stop) {
      pacer.HoldUntil(machine().now_ns(), [this] { return stop || ending; });
    }
    if (status && !stop) return *status;
    if (want_map && !map) map = host::MapRun(config);
    if (request.empty()) {
      // Stopped for the map only: a replay from the moment the machine waited for, before which
      // it handed on everything, goes on as if it had never stopped.
      span.from_ns = pacer.waited_ns();
      next = log.SeekTo(config, span.from_ns);
      host.GoOnAt(span.from_ns);
    } else {
      std::optional<std::int64_t> to =
          host::SeekTarget(request, request_shown_ns, replay->filter(), log);
      if (!to) {  // a step forward beyond the frames played so far: the run's map has them
        if (!map) map = host::MapRun(config);
        log.NoteFrames(map->frames_ns);
        to = host::SeekTarget(request, request_shown_ns, replay->filter(), log);
      }
      span.from_ns = to.value_or(host::kEndOfRun - 1);  // past the last frame: the end
      next = log.SeekTo(config, span.from_ns);
      request = {};
      pacer.Restart();
      speaker.Restart();
      host.Restart();
    }
    if (break_pending_ns && *break_pending_ns <= span.from_ns) {
      next.break_at_ns =
          next.break_at_ns >= 0 ? std::min(next.break_at_ns, *break_pending_ns) : *break_pending_ns;
    }
    break_pending_ns.reset();
    stop = false;
  }
}

const host::RunMap* Run::Map() {
  if (map) return &*map;
  if (!in_machine) {
    map = host::MapRun(config);
    return &*map;
  }
  if (!ending) {
    want_map = true;
    stop = true;
  }
  return nullptr;
}

std::int64_t Run::ShownNs() const {
  const std::optional<host::WebPicture::Times> times = host.picture().current_times();
  if (!times) return replay ? replay->filter().span().from_ns : 0;
  const std::int64_t clock = pacer.EmulatedNow().value_or(times->first_ns);
  const std::int64_t newest = log.FrameBefore(clock + 1).value_or(times->first_ns);
  return std::clamp(newest, times->first_ns, times->last_ns);
}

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

std::int64_t SecondsToNs(double seconds) {
  return std::isfinite(seconds) ? std::llround(std::clamp(seconds, -1e9, 1e9) * 1e9) : 0;
}

double NsToSeconds(std::int64_t ns) {
  return static_cast<double>(ns) / 1e9;
}

// Moves made before the machine ran again add up; the pictures not shown yet go at once. Nothing
// once no run goes on or a break request came. 1 when the seek was taken (the page then wakes
// the machine), else 0.
int Seek(const std::function<void(host::SeekRequest&)>& move) {
  Player& p = ThePlayer();
  if (!p.running || p.run->ending) return 0;
  Run& run = *p.run;
  if (run.request.empty()) run.request_shown_ns = run.ShownNs();
  move(run.request);
  if (run.request.empty()) return 0;
  run.stop = true;
  run.host.picture().DropQueued();
  return 1;
}

// The scene the run plays at `ns`, by its map (none without one).
intro::Scene SceneAt(const host::RunMap* map, std::int64_t ns) {
  intro::Scene scene = intro::Scene::kNone;
  if (map == nullptr || ns > map->end_ns) return scene;
  for (const host::SceneMark& mark : map->scenes) {
    if (mark.begins_ns <= ns) scene = mark.scene;
  }
  return scene;
}

const host::RunMap* MapOf(const Player& p) {
  return p.run && p.run->map ? &*p.run->map : nullptr;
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
// the current directory of the emulated PC (where the page put DAZAREVI.DAT), showing it from
// `from_seconds` on (a replay to that moment first). Returns the exit status of the machine that
// finally ends; 64 with one line on the page for a malformed time, or when a run is already
// going. A run the page abandons (a JavaScript exception through this call) leaves this module
// for good: the page then starts the next run in a fresh instance.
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
  p.run.reset();
  p.run = std::make_unique<Run>(config, PageText);
  RunningFlag running(p.running);
  return p.run->Play(std::max<std::int64_t>(0, SecondsToNs(from_seconds)));
}

// The console's Ctrl-Break key. A machine stopping for a seek or the map would never note it:
// the next one is pressed at the same moment.
EMSCRIPTEN_KEEPALIVE void vorintro_ctrl_break() {
  Player& p = ThePlayer();
  if (!p.running) return;
  if (p.run->stop) {
    p.run->break_pending_ns = p.run->pacer.waited_ns();
  } else {
    p.run->machine().PressCtrlBreak();
  }
}

// The operating system's break request: the run ends at once with status 255 (a pause ends
// first, as a paused machine could not), and the pictures not shown yet are dropped. The page
// then wakes the machine.
EMSCRIPTEN_KEEPALIVE void vorintro_terminate() {
  Player& p = ThePlayer();
  if (!p.running) return;
  p.run->ending = true;
  p.run->pacer.SetPaused(false);
  p.run->machine().RequestTerminate();
  p.run->host.picture().DropQueued();
}

// Seeks: to a moment, by some seconds from the frame shown, or by displayed frames (while
// paused only). 1 when taken: the page then wakes the machine.
EMSCRIPTEN_KEEPALIVE int vorintro_seek_to(double seconds) {
  return Seek([seconds](host::SeekRequest& r) {
    r = {true, std::max<std::int64_t>(0, SecondsToNs(seconds)), 0, 0};
  });
}
EMSCRIPTEN_KEEPALIVE int vorintro_seek_by(double seconds) {
  return Seek([seconds](host::SeekRequest& r) { r.by_ns += SecondsToNs(seconds); });
}
EMSCRIPTEN_KEEPALIVE int vorintro_step(int frames) {
  const Player& p = ThePlayer();
  if (!p.running || !p.run->pacer.paused()) return 0;
  return Seek([frames](host::SeekRequest& r) { r.frames += frames; });
}

// Pauses (1) or resumes (0) the run going on: its emulated time stands still and the machine
// waits. The page then wakes the machine.
EMSCRIPTEN_KEEPALIVE void vorintro_pause(int paused) {
  Player& p = ThePlayer();
  if (p.running && !p.run->ending) p.run->pacer.SetPaused(paused != 0);
}
EMSCRIPTEN_KEEPALIVE int vorintro_paused() {
  const Player& p = ThePlayer();
  return p.running && p.run->pacer.paused() ? 1 : 0;
}

// The time in seconds of the frame whose picture the page shows, and the name of the scene it
// belongs to ("" before the first and after the last).
EMSCRIPTEN_KEEPALIVE double vorintro_position_seconds() {
  const Player& p = ThePlayer();
  return p.run ? NsToSeconds(p.run->ShownNs()) : 0.0;
}
EMSCRIPTEN_KEEPALIVE const char* vorintro_scene() {
  const Player& p = ThePlayer();
  return p.run ? intro::SceneName(SceneAt(MapOf(p), p.run->ShownNs())) : "";
}

// The run's map, for the page's timeline: 1 when it is there (read it with the calls below);
// 0 before the first run, or when it is being made: the page then wakes the machine and asks
// again later.
EMSCRIPTEN_KEEPALIVE int vorintro_map() {
  Player& p = ThePlayer();
  return p.run && p.run->Map() != nullptr ? 1 : 0;
}
// The run's length in seconds, and where each of its scenes begins (i from 0) with its name, as
// a run with no input has them; 0 and none without the map.
EMSCRIPTEN_KEEPALIVE double vorintro_length_seconds() {
  const host::RunMap* map = MapOf(ThePlayer());
  return map ? NsToSeconds(map->end_ns) : 0.0;
}
EMSCRIPTEN_KEEPALIVE int vorintro_scene_count() {
  const host::RunMap* map = MapOf(ThePlayer());
  return map ? static_cast<int>(map->scenes.size()) : 0;
}
EMSCRIPTEN_KEEPALIVE double vorintro_scene_begins(int i) {
  const host::RunMap* map = MapOf(ThePlayer());
  if (!map || i < 0 || static_cast<std::size_t>(i) >= map->scenes.size()) return 0.0;
  return NsToSeconds(map->scenes[static_cast<std::size_t>(i)].begins_ns);
}
EMSCRIPTEN_KEEPALIVE const char* vorintro_scene_name(int i) {
  const host::RunMap* map = MapOf(ThePlayer());
  if (!map || i < 0 || static_cast<std::size_t>(i) >= map->scenes.size()) return "";
  return intro::SceneName(map->scenes[static_cast<std::size_t>(i)].scene);
}

// The machine's emulated time in seconds: of the run going on, else where the last one ended.
EMSCRIPTEN_KEEPALIVE double vorintro_emulated_seconds() {
  const Player& p = ThePlayer();
  return p.run ? NsToSeconds(p.run->machine().now_ns()) : 0.0;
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
// The same picture's palette indices and DAC (see WebPicture::Indices), after
// vorintro_picture_rgba.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vorintro_picture_indices() {
  const Player& p = ThePlayer();
  return p.run ? p.run->host.picture().Indices() : nullptr;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vorintro_picture_dac() {
  const Player& p = ThePlayer();
  return p.run ? p.run->host.picture().Dac() : nullptr;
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
