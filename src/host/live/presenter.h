// What the window and the terminal host take from the machine, on the machine's thread: the
// newest frame into a slot, speaker changes into the audio stream, and the console's text and
// standard output where a DOS program's go. It wakes the presenting thread when a frame that
// shows something new came, at the first mode switch and at the end; how it wakes it is the
// host's own. With a pacer to hold them (HoldHandOvers), a new frame and the end are handed over
// at their time, however far ahead the machine runs.
#pragma once

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "host/common/console_host.h"
#include "host/common/render.h"
#include "host/common/speaker_stream.h"
#include "host/live/frame_slot.h"
#include "intro/intro.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace host {

class Presenter : public ConsoleHost {
 public:
  explicit Presenter(SpeakerStream& speaker) : speaker_(speaker) {}

  // Holds each new frame and the screen the program left until `pacer` says they are due, so
  // that the machine may run ahead of the wall clock (PublishingPacer's lead); the position
  // is then that of the frame whose time has come. Before the run starts.
  void HoldHandOvers(PublishingPacer& pacer) { pacer_ = &pacer; }

  // A frame that looks like the last one handed over is not: the presenting thread would only
  // wake to find nothing new (the credits' text screen, the logo between its ticks).
  void OnFrame(const platform::Frame& frame) override {
    NoteFrame(frame.time_ns);
    scene_.store(intro::PlayingScene);
    if (!handed_.empty() && FramesLookAlike(frame, handed_.view())) return;
    if (pacer_ != nullptr && !pacer_->HoldUntil(frame.time_ns)) return;  // a seek: never shown
    handed_.Assign(frame);
    if (slot_.Put(frame)) Wake();
  }
  // A fresh run starts (a seek's replay): its first frame is handed over whatever it looks like,
  // so the presenting thread wakes to the moment it landed on. The machine's thread.
  void Restarted() {
    handed_ = FrameCopy();
    std::lock_guard lock(frames_mutex_);
    frames_ns_.clear();
  }
  void OnSpeaker(const platform::SpeakerEvent& event) override { speaker_.Feed(event); }
  void OnModeSwitch(int /*mode*/, std::int64_t /*time_ns*/) override {
    if (!mode_switched_.exchange(true)) Wake();
  }
  void OnFinalFrame(const platform::Frame& frame) override {
    if (pacer_ != nullptr) pacer_->HoldUntil(frame.time_ns);
    std::lock_guard lock(final_mutex_);
    final_frame_.Assign(frame);
  }
  void OnExit(int /*status*/) override {
    finished_.store(true);
    Wake();
  }

  // The screen the program left, once finished(); false when it ended before its first mode
  // switch. Any thread.
  bool FinalFrame(FrameCopy& into) {
    std::lock_guard lock(final_mutex_);
    if (final_frame_.empty()) return false;
    into = final_frame_;
    return true;
  }

  FrameSlot& slot() { return slot_; }
  // The time of the last frame whose time has come (the one on the screen: the machine may be
  // ahead of it with the frames that look like it), and the scene the intro was playing at the
  // last frame. Any thread.
  std::int64_t position_ns() const {
    std::optional<std::int64_t> now = pacer_ != nullptr ? pacer_->EmulatedNow() : std::nullopt;
    std::lock_guard lock(frames_mutex_);
    if (frames_ns_.empty()) return last_ns_;
    if (!now) return frames_ns_.back();
    auto after = std::upper_bound(frames_ns_.begin(), frames_ns_.end(), *now);
    return after == frames_ns_.begin() ? frames_ns_.front() : *(after - 1);
  }
  intro::Scene scene() const { return scene_.load(); }
  bool mode_switched() const { return mode_switched_.load(); }
  bool finished() const { return finished_.load(); }

 protected:
  // Tells the presenting thread to look at what changed. Called on the machine's thread.
  virtual void Wake() = 0;

 private:
  // The machine's thread: keeps the times of the frames as far back as the machine may be
  // ahead of the screen.
  void NoteFrame(std::int64_t time_ns) {
    std::lock_guard lock(frames_mutex_);
    frames_ns_.push_back(time_ns);
    if (frames_ns_.size() > kFramesKept) frames_ns_.pop_front();
    last_ns_ = time_ns;
  }
  static constexpr std::size_t kFramesKept = 64;  // 0.9 s of frames

  SpeakerStream& speaker_;
  PublishingPacer* pacer_ = nullptr;
  FrameCopy handed_;  // the last frame put into the slot (the machine's thread)
  FrameSlot slot_;
  mutable std::mutex frames_mutex_;
  std::deque<std::int64_t> frames_ns_;  // the latest frames' times, increasing
  std::int64_t last_ns_ = 0;            // the last frame's time, kept over a restart
  std::atomic<intro::Scene> scene_{intro::Scene::kNone};
  std::atomic<bool> mode_switched_{false};
  std::atomic<bool> finished_{false};
  std::mutex final_mutex_;
  FrameCopy final_frame_;
};

}  // namespace host
