/*
 * Shows a chosen span of the run by playing the intro again from its start and holding back what
 * falls outside. SeekPacer skips the waits until SeekFilter has landed on its first frame in the
 * span, then passes them to the real pacer; it ends a replay by throwing ReplayStopped, which
 * Replay::Run catches. RunLog gathers frame and break times from the traces, and MapRun makes one
 * instant run to list the scenes, the frames and the end.
 */
#include "host/common/seek.h"

#include <algorithm>

#include "intro/intro.h"

namespace host {

// --- RunLog -----------------------------------------------------------------------------------

namespace {

// Adds `ns` to the increasing `times` unless it is known: a replay notes the same times again.
void NoteOnce(std::vector<std::int64_t>& times, std::int64_t ns) {
  // Keeps the vector sorted, which the binary searches in RunLog need. With 10 and 30 known, 20
  // goes between them and a second 30 is dropped.
  auto at = std::lower_bound(times.begin(), times.end(), ns);
  if (at == times.end() || *at != ns) times.insert(at, ns);
}

}  // namespace

void RunLog::Note(const platform::TraceEvent& event) {
  if (event.kind == platform::TraceKind::kBreak) NoteOnce(breaks_ns_, event.time_ns);
  if (event.kind == platform::TraceKind::kFrame) NoteOnce(frames_ns_, event.time_ns);
}

void RunLog::NoteFrames(const std::vector<std::int64_t>& frames_ns) {
  for (std::int64_t ns : frames_ns) NoteOnce(frames_ns_, ns);
}

platform::MachineConfig RunLog::SeekTo(platform::MachineConfig base, std::int64_t target_ns) {
  // Breaks at or after the target are forgotten: with breaks at 4 s and 9 s, a seek to 9 s keeps
  // only the first.
  breaks_ns_.erase(std::lower_bound(breaks_ns_.begin(), breaks_ns_.end(), target_ns),
                   breaks_ns_.end());
  if (!breaks_ns_.empty()) {
    std::int64_t at = breaks_ns_.front();
    // A negative break_at_ns counts as none set; otherwise the earlier break wins.
    base.break_at_ns = base.break_at_ns >= 0 ? std::min(base.break_at_ns, at) : at;
  }
  return base;
}

std::optional<std::int64_t> RunLog::FrameBefore(std::int64_t ns) const {
  auto at = std::lower_bound(frames_ns_.begin(), frames_ns_.end(), ns);
  // The search is strict: at a frame's own time the result is the frame before it, and at the
  // first frame there is none.
  if (at == frames_ns_.begin()) return std::nullopt;
  return *(at - 1);
}

std::optional<std::int64_t> RunLog::FrameFrom(std::int64_t ns, int count) const {
  auto first = std::lower_bound(frames_ns_.begin(), frames_ns_.end(), ns);
  // `count` 0 is the first frame at or after `ns`. With frames at 10, 20 and 30, FrameFrom(15, 1)
  // gives 30 and FrameFrom(15, 2) gives nothing.
  if (frames_ns_.end() - first <= count) return std::nullopt;
  return *(first + count);
}

// --- SeekFilter -------------------------------------------------------------------------------

bool SeekFilter::Shows(std::int64_t time_ns) {
  // The span is half-open: an event at from_ns is shown, one at to_ns is not.
  if (time_ns < span_.from_ns || time_ns >= span_.to_ns) return false;
  // The first event inside the span brings the output up to date before it is handed on itself:
  // the mode and the tone in force are sent once, stamped with the span's start.
  if (!entered_) {
    entered_ = true;
    if (mode_before_ != 0) out_.OnModeSwitch(mode_before_, span_.from_ns);
    if (hz_before_ > 0) out_.OnSpeaker({span_.from_ns, hz_before_});
  }
  return true;
}

void SeekFilter::OnFrame(const platform::Frame& frame) {
  if (!Shows(frame.time_ns)) return;
  out_.OnFrame(frame);
}

void SeekFilter::OnSpeaker(const platform::SpeakerEvent& event) {
  if (Shows(event.time_ns)) {
    out_.OnSpeaker(event);
  } else if (!entered_) {
    // Each hidden event replaces the last, so only the tone still sounding on entry is sent; a 0
    // leaves silence.
    hz_before_ = event.hz;
  }
}

void SeekFilter::OnConsoleText(std::string_view utf8) {
  // Text carries no time of its own, so Now() supplies it.
  if (Shows(Now())) out_.OnConsoleText(utf8);
}

void SeekFilter::OnStandardOutput(char byte) {
  if (Shows(Now())) out_.OnStandardOutput(byte);
}

void SeekFilter::OnTrace(const platform::TraceEvent& event) {
  // Logged before the span is tested, so that the log also learns the frames and breaks of the
  // hidden part.
  if (log_ != nullptr) log_->Note(event);
  if (!Shows(event.time_ns)) return;
  // Every frame is traced just before it is handed on, built or not (WantsFrames).
  if (event.kind == platform::TraceKind::kFrame && !landed_) {
    // Landing is what makes SeekPacer start to wait, so only the first frame sets the moment.
    landed_ = true;
    landed_ns_ = event.time_ns;
  }
  out_.OnTrace(event);
}

void SeekFilter::OnModeSwitch(int mode, std::int64_t time_ns) {
  if (Shows(time_ns)) {
    out_.OnModeSwitch(mode, time_ns);
  } else if (!entered_) {
    mode_before_ = mode;
  }
}

// The end is handed on wherever it falls: a seek past it ends the run as reaching it does.
void SeekFilter::OnFinalFrame(const platform::Frame& frame) {
  landed_ = true;
  out_.OnFinalFrame(frame);
}

void SeekFilter::OnExit(int status) {
  landed_ = true;
  out_.OnExit(status);
}

// --- SeekPacer --------------------------------------------------------------------------------

void SeekPacer::StopIfAsked() const {
  if (stop_ != nullptr && stop_->load(std::memory_order_acquire)) throw ReplayStopped{};
}

// The machine calls WaitUntil(t) before it shows anything that happens at t, so stopping here at
// the span's end has handed on everything before it and nothing after.
void SeekPacer::WaitUntil(std::int64_t emulated_ns) {
  if (emulated_ns >= filter_.span().to_ns) throw ReplayStopped{};
  StopIfAsked();
  // Until a frame has landed no time is waited out, and the hidden part runs as fast as it can be
  // computed.
  if (!filter_.landed()) return;
  after_.WaitUntil(emulated_ns);
  // A stop may be asked for during the wait; checking again keeps the replay from going on to show
  // what happens at this time.
  StopIfAsked();
}

// --- Replay -----------------------------------------------------------------------------------

Replay::Replay(platform::Host& out, platform::Pacer& after, const platform::MachineConfig& config,
               Span span, const std::atomic<bool>* stop, RunLog* log)
    : filter_(out, span, log), pacer_(filter_, after, stop), machine_(config, filter_, pacer_) {
  // The machine is built with a reference to the filter, so the filter can be given the machine
  // only once both exist.
  filter_.Watch(machine_);
}

std::optional<int> Replay::Run() {
  try {
    return machine_.Run(&intro::RunIntro);
  } catch (const ReplayStopped&) {
    return std::nullopt;
  }
}

// --- MapRun -----------------------------------------------------------------------------------

namespace {

class SceneWatch final : public platform::Host {
 public:
  explicit SceneWatch(RunMap& map) : map_(map) {}
  bool WantsFrames() const override { return false; }
  void OnTrace(const platform::TraceEvent& event) override {
    if (event.kind == platform::TraceKind::kFrame) {
      // A scene is listed from its first frame; one that comes back after another is listed again.
      if (map_.scenes.empty() || map_.scenes.back().scene != intro::PlayingScene) {
        map_.scenes.push_back({intro::PlayingScene, event.time_ns});
      }
      map_.frames_ns.push_back(event.time_ns);
    }
    if (event.kind == platform::TraceKind::kExit) map_.end_ns = event.time_ns;
  }

 private:
  RunMap& map_;
};

}  // namespace

RunMap MapRun(const platform::MachineConfig& config) {
  RunMap map;
  SceneWatch watch(map);
  platform::InstantPacer pacer;
  platform::Machine machine(config, watch, pacer);
  map.status = machine.Run(&intro::RunIntro);
  return map;
}

}  // namespace host
