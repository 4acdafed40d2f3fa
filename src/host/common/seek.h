// Seeking by replay. The machine is deterministic and a whole run takes a few milliseconds
// unpaced, so any moment of a run is a replay away: a fresh machine with the run's start time of
// day and the inputs the run noted before that moment, run with no pacing up to the moment and
// then at the host's pace. The same rule cuts a span out of a run for the recorder.
//
// The rule, for a seek to emulated time T:
//   - the replay shows nothing before T: frames, console text, standard output and the trace of
//     the moments before T are dropped, and it waits for nothing until it has handed on its
//     first frame at or after T (the frame for T);
//   - the sound picks up at T: a tone that began before T and still sounds at T is handed on as
//     starting at T; none that ended before T is;
//   - the frame for T is the recorder's frame for T, byte for byte, since the machine is the
//     same and only what is handed on differs;
//   - a program that ends before T ends the replay as reaching the end does (its last screen and
//     its exit status are handed on).
//
// Stopping. A replay ends early, when its span ends or a newer seek wants its machine, by its
// pacer throwing ReplayStopped out of Machine::Run; the machine is then dropped, never run again.
//
// Threads: everything here runs on the machine's thread, except where said.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "intro/intro.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace host {

inline constexpr std::int64_t kEndOfRun = std::numeric_limits<std::int64_t>::max();

// The part of a run handed on: emulated times from_ns (included) to to_ns (excluded).
struct Span {
  std::int64_t from_ns = 0;
  std::int64_t to_ns = kEndOfRun;
};

// Thrown by SeekPacer to end a replay; caught by Replay::Run.
struct ReplayStopped {};

// What a live run keeps of itself for its next seek: the Ctrl-Breaks it noted (a break noted at
// 11.2 s stays noted in a replay to any later moment) and the times of its displayed frames (a
// step back goes to the one before). Fed every trace event of a replay, the dropped ones too;
// what a replay notes again (it plays the same run) is kept once, so a replay stopped before it
// got as far as the one before leaves the log as it was.
class RunLog {
 public:
  void Note(const platform::TraceEvent& event);
  // Notes the times of a whole run's frames (MapRun's): a step forward finds the frames after
  // the one shown. They are the same however the run was interrupted, up to its end.
  void NoteFrames(const std::vector<std::int64_t>& frames_ns);

  // The configuration for a replay to `target_ns`: `base` with the first Ctrl-Break noted before
  // it scheduled at its time. Forgets the breaks at or after it: the replay goes back before
  // them.
  platform::MachineConfig SeekTo(platform::MachineConfig base, std::int64_t target_ns);

  // The time of the last displayed frame before `ns`, or empty when there is none.
  std::optional<std::int64_t> FrameBefore(std::int64_t ns) const;
  // The time of the displayed frame `count` (0 or more) after the first at or after `ns`, or
  // empty when the log knows no frame that far.
  std::optional<std::int64_t> FrameFrom(std::int64_t ns, int count) const;

 private:
  std::vector<std::int64_t> breaks_ns_;
  std::vector<std::int64_t> frames_ns_;  // increasing
};

// Hands on to `out` what the machine does within `span`, as the rule above says.
class SeekFilter final : public platform::Host {
 public:
  SeekFilter(platform::Host& out, Span span, RunLog* log = nullptr)
      : out_(out), span_(span), log_(log) {}

  // The machine whose clock times the untimed callbacks (console text, standard output).
  void Watch(const platform::Machine& machine) { machine_ = &machine; }

  const Span& span() const { return span_; }
  // The frame for span().from_ns has been handed on (or the program ended before it), or is
  // being: it follows its trace event.
  bool landed() const { return landed_; }
  // The time of that frame; -1 before it.
  std::int64_t landed_ns() const { return landed_ns_; }

  bool WantsFrames() const override { return out_.WantsFrames(); }
  void OnFrame(const platform::Frame& frame) override;
  void OnSpeaker(const platform::SpeakerEvent& event) override;
  void OnConsoleText(std::string_view utf8) override;
  void OnStandardOutput(char byte) override;
  void OnTrace(const platform::TraceEvent& event) override;
  void OnModeSwitch(int mode, std::int64_t time_ns) override;
  void OnFinalFrame(const platform::Frame& frame) override;
  void OnExit(int status) override;

 private:
  // Whether what happens at `time_ns` is handed on; the first time it is, the span is entered:
  // the mode and the tone that stand at its start are handed on first.
  bool Shows(std::int64_t time_ns);
  std::int64_t Now() const { return machine_ != nullptr ? machine_->now_ns() : 0; }

  platform::Host& out_;
  const Span span_;
  RunLog* const log_;
  const platform::Machine* machine_ = nullptr;
  bool entered_ = false;
  bool landed_ = false;
  std::int64_t landed_ns_ = -1;
  int mode_before_ = 0;  // the last mode set before the span, not handed on yet
  int hz_before_ = 0;    // the tone sounding before the span (0: silence)
};

// The pacer of a replay: no waiting until its filter has landed, `after` from then on; throws
// ReplayStopped at the span's end and, before or after any wait, once `stop` (any thread) is set.
class SeekPacer final : public platform::Pacer {
 public:
  SeekPacer(const SeekFilter& filter, platform::Pacer& after,
            const std::atomic<bool>* stop = nullptr)
      : filter_(filter), after_(after), stop_(stop) {}

  void WaitUntil(std::int64_t emulated_ns) override;

 private:
  void StopIfAsked() const;

  const SeekFilter& filter_;
  platform::Pacer& after_;
  const std::atomic<bool>* const stop_;
};

// One replay: a fresh intro on a fresh machine, handed on to `out` over `span` and paced by
// `after` once it has landed. Build it, bridge the machine's input (machine()), then Run.
class Replay {
 public:
  Replay(platform::Host& out, platform::Pacer& after, const platform::MachineConfig& config,
         Span span, const std::atomic<bool>* stop = nullptr, RunLog* log = nullptr);
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  platform::Machine& machine() { return machine_; }
  const SeekFilter& filter() const { return filter_; }

  // Plays the intro: its exit status, or empty when the replay was stopped (the span ended
  // before the program did, or `stop` was set). Once only.
  std::optional<int> Run();

 private:
  SeekFilter filter_;
  SeekPacer pacer_;
  platform::Machine machine_;
};

// Where each scene of a run begins, by the intro's own account (intro::PlayingScene at its
// frames), and where the run ends: one run on a fresh machine, unpaced, that builds no frames.
struct SceneMark {
  intro::Scene scene;
  std::int64_t begins_ns;
};
struct RunMap {
  std::vector<SceneMark> scenes;
  std::vector<std::int64_t> frames_ns;  // every displayed frame's time
  std::int64_t end_ns = 0;
  int status = 0;
};
RunMap MapRun(const platform::MachineConfig& config);

}  // namespace host
