// What the window and the terminal host take from the machine, on the machine's thread: the
// newest frame into a slot, speaker changes into the audio stream, and the console's text and
// standard output where a DOS program's go. It wakes the presenting thread when a frame that
// shows something new came, at the first mode switch and at the end; how it wakes it is the
// host's own.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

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

  // A frame that looks like the last one handed over is not: the presenting thread would only
  // wake to find nothing new (the credits' text screen, the logo between its ticks).
  void OnFrame(const platform::Frame& frame) override {
    position_ns_.store(frame.time_ns);
    scene_.store(intro::PlayingScene);
    if (!handed_.empty() && FramesLookAlike(frame, handed_.view())) return;
    handed_.Assign(frame);
    if (slot_.Put(frame)) Wake();
  }
  // A fresh run starts (a seek's replay): its first frame is handed over whatever it looks like,
  // so the presenting thread wakes to the moment it landed on. The machine's thread.
  void Restarted() { handed_ = FrameCopy(); }
  void OnSpeaker(const platform::SpeakerEvent& event) override { speaker_.Feed(event); }
  void OnModeSwitch(int /*mode*/, std::int64_t /*time_ns*/) override {
    if (!mode_switched_.exchange(true)) Wake();
  }
  void OnFinalFrame(const platform::Frame& frame) override {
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
  // The time of the frame handed on last, and the scene the intro was playing then. Any thread.
  std::int64_t position_ns() const { return position_ns_.load(); }
  intro::Scene scene() const { return scene_.load(); }
  bool mode_switched() const { return mode_switched_.load(); }
  bool finished() const { return finished_.load(); }

 protected:
  // Tells the presenting thread to look at what changed. Called on the machine's thread.
  virtual void Wake() = 0;

 private:
  SpeakerStream& speaker_;
  FrameCopy handed_;  // the last frame put into the slot (the machine's thread)
  FrameSlot slot_;
  std::atomic<std::int64_t> position_ns_{0};
  std::atomic<intro::Scene> scene_{intro::Scene::kNone};
  std::atomic<bool> mode_switched_{false};
  std::atomic<bool> finished_{false};
  std::mutex final_mutex_;
  FrameCopy final_frame_;
};

}  // namespace host
