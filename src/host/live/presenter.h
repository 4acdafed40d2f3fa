// What the window and the terminal host take from the machine, on the machine's thread: the
// newest frame into a slot, speaker changes into the audio stream, and the console's text and
// standard output where a DOS program's go. It wakes the presenting thread when a frame that
// shows something new came, at the first mode switch and at the end; how it wakes it is the
// host's own.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "host/common/console_host.h"
#include "host/common/render.h"
#include "host/common/speaker_stream.h"
#include "host/live/frame_slot.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace host {

class Presenter : public ConsoleHost {
 public:
  explicit Presenter(SpeakerStream& speaker) : speaker_(speaker) {}

  // A frame that looks like the last one handed over is not: the presenting thread would only
  // wake to find nothing new (the credits' text screen, the logo between its ticks).
  void OnFrame(const platform::Frame& frame) override {
    if (!handed_.empty() && FramesLookAlike(frame, handed_.view())) return;
    handed_.Assign(frame);
    if (slot_.Put(frame)) Wake();
  }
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
  bool mode_switched() const { return mode_switched_.load(); }
  bool finished() const { return finished_.load(); }

 protected:
  // Tells the presenting thread to look at what changed. Called on the machine's thread.
  virtual void Wake() = 0;

 private:
  SpeakerStream& speaker_;
  FrameCopy handed_;  // the last frame put into the slot (the machine's thread)
  FrameSlot slot_;
  std::atomic<bool> mode_switched_{false};
  std::atomic<bool> finished_{false};
  std::mutex final_mutex_;
  FrameCopy final_frame_;
};

// A fresh intro running on its own thread for `presenter`, paced by `pacer`, with the process's
// signals bridged to its machine and the terminal's echo of ^C off, while the presenting thread
// shows it. Join waits for the intro's end and gives its exit status.
class IntroThread {
 public:
  IntroThread(Presenter& presenter, platform::Pacer& pacer, const platform::MachineConfig& config);
  ~IntroThread();
  IntroThread(const IntroThread&) = delete;
  IntroThread& operator=(const IntroThread&) = delete;

  platform::Machine& machine() { return *machine_; }
  int Join();

 private:
  std::unique_ptr<platform::Machine> machine_;  // on the heap, for small stacks (ulimit -s)
  SignalBridge signals_;
  TtyEchoGuard echo_;
  int status_ = 0;
  std::thread runner_;
};

}  // namespace host
