// The intro on its own thread for a live host, as a player runs it: it plays at the host's pace
// and can be sent to any moment of its run. A seek stops the machine that plays and replays the
// run on a fresh one up to the moment (host/common/seek.h), with the run's start time of day and
// the Ctrl-Breaks it noted before the moment; the sound and the pacer start again there, and a
// pause stays on. The run's exit status is that of the machine that finally ends.
//
// Input. The player's keys and signals reach the machine that plays now: PressCtrlBreak and the
// two break requests go to it, and a break request also reaches every machine after it, so a
// seek never undoes a quit. SIGINT, SIGTERM and SIGHUP are bridged to the machine that plays
// (SignalBridge), and so is whatever Follow names (the window's X connection). A replay plays
// once it has landed on its moment: what comes before (between two machines, or while the
// fresh one runs up to the moment) is held and handed to it there, so a Ctrl+C during a seek is
// the Ctrl-C break request at the moment it went to, "^C" and all. A machine that stopped is
// kept until the one after the next starts, so nothing that held it on another thread can
// reach it after it went.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "host/common/player_actions.h"
#include "host/common/seek.h"
#include "host/common/speaker_stream.h"
#include "host/common/tty.h"
#include "host/live/presenter.h"
#include "platform/machine.h"

namespace host {

class SeekableIntro {
 public:
  SeekableIntro(Presenter& presenter, PublishingPacer& pacer, SpeakerStream& speaker,
                const platform::MachineConfig& config);
  ~SeekableIntro();  // joins
  SeekableIntro(const SeekableIntro&) = delete;
  SeekableIntro& operator=(const SeekableIntro&) = delete;

  // Any thread.
  void PressCtrlBreak();
  void PressCtrlC();
  void RequestTerminate();
  // Moves the run as `action` says (kNone and kPause do nothing); from the position of the frame
  // handed on last. Nothing once the run has ended or is ending.
  void Seek(PlayerAction action);
  // Calls `follow` with the machine that plays now and with each one after it, on the thread
  // that starts it, before it runs; a new Follow replaces the one before.
  void Follow(std::function<void(platform::Machine&)> follow);

  int Join();

 private:
  // The pacer a replay takes once it has landed (SeekPacer's `after`): its first wait hands
  // the machine the input held for it.
  class LandedPacer final : public platform::Pacer {
   public:
    explicit LandedPacer(SeekableIntro& intro) : intro_(intro) {}
    void WaitUntil(std::int64_t emulated_ns) override;
    void Restart() { landed_ = false; }

   private:
    SeekableIntro& intro_;
    bool landed_ = false;
  };

  void Play();
  void Install(platform::Machine& machine);
  void Land(platform::Machine& machine);

  Presenter& presenter_;
  PublishingPacer& pacer_;
  SpeakerStream& speaker_;
  const platform::MachineConfig config_;
  TtyEchoGuard echo_;
  RunLog log_;  // the machine's thread

  std::mutex mutex_;
  platform::Machine* current_ = nullptr;            // guarded: landed; null between machines
  platform::Machine* following_ = nullptr;          // guarded: the one Follow sees
  SeekRequest request_;                             // guarded
  bool ctrl_c_ = false, terminate_ = false;         // guarded: a break request came
  bool ctrl_break_ = false;                         // guarded: held for the next machine
  bool ended_ = false;                              // guarded: a machine returned its status
  std::function<void(platform::Machine&)> follow_;  // guarded
  std::atomic<bool> stop_{false};
  LandedPacer landed_pacer_{*this};  // the machine's thread

  // The machine's thread while it runs; kept to the end, so that what follows the last machine
  // (the signals, the window's X connection) finds it until the host stops following.
  std::unique_ptr<Replay> playing_, stopped_;
  std::optional<SignalBridge> signals_;  // made under the mutex, on the first machine
  int status_ = 0;
  std::thread runner_;
};

}  // namespace host
