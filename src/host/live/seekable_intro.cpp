#include "host/live/seekable_intro.h"

namespace host {

SeekableIntro::SeekableIntro(Presenter& presenter, PublishingPacer& pacer, SpeakerStream& speaker,
                             const platform::MachineConfig& config)
    : presenter_(presenter), pacer_(pacer), speaker_(speaker), config_(config) {
  runner_ = std::thread([this] { Play(); });
}

SeekableIntro::~SeekableIntro() {
  Join();
}

int SeekableIntro::Join() {
  if (runner_.joinable()) runner_.join();
  return status_;
}

void SeekableIntro::PressCtrlBreak() {
  std::lock_guard lock(mutex_);
  if (current_ != nullptr) current_->PressCtrlBreak();
  pacer_.Nudge();  // acted on now, not when the machine's wait ends
}

void SeekableIntro::PressCtrlC() {
  std::lock_guard lock(mutex_);
  ctrl_c_ = true;
  if (current_ != nullptr) current_->PressCtrlC();
  pacer_.Nudge(true);
}

void SeekableIntro::RequestTerminate() {
  std::lock_guard lock(mutex_);
  terminate_ = true;
  if (current_ != nullptr) current_->RequestTerminate();
  pacer_.Nudge(true);
}

void SeekableIntro::Seek(PlayerAction action) {
  std::lock_guard lock(mutex_);
  if (ended_ || ctrl_c_ || terminate_) return;
  request_.Add(action);
  if (request_.empty()) return;
  stop_.store(true, std::memory_order_release);
  pacer_.Interrupt();  // the machine may sleep or be held by a pause in its pacer
}

void SeekableIntro::Follow(std::function<void(platform::Machine&)> follow) {
  std::lock_guard lock(mutex_);
  follow_ = std::move(follow);
  if (follow_ && current_ != nullptr) follow_(*current_);
}

void SeekableIntro::Install(platform::Machine& machine) {
  std::lock_guard lock(mutex_);
  current_ = &machine;
  if (signals_) {
    SignalBridge::Retarget(machine);
  } else {
    signals_.emplace(machine);
  }
  if (follow_) follow_(machine);
  if (ctrl_c_) machine.PressCtrlC();
  if (terminate_) machine.RequestTerminate();
}

// Each pass plays one machine until it ends the run or a seek stops it.
void SeekableIntro::Play() {
  platform::MachineConfig config = config_;
  Span span;
  while (true) {
    auto next = std::make_unique<Replay>(presenter_, pacer_, config, span, &stop_, &log_);
    Install(next->machine());
    stopped_ = std::move(playing_);  // the one before it goes now
    playing_ = std::move(next);
    std::optional<int> status = playing_->Run();
    SeekRequest request;
    {
      std::lock_guard lock(mutex_);
      current_ = nullptr;
      if (status) {
        ended_ = true;
        status_ = *status;
        break;
      }
      // A signal that came between the machines ends the next one.
      if (SignalBridge::AnyReceived()) terminate_ = true;
      request = request_;
      request_ = {};
      stop_.store(false, std::memory_order_release);
    }
    span.from_ns = SeekTarget(request, presenter_.position_ns(), playing_->filter(), log_);
    config = log_.SeekTo(config_, span.from_ns);
    pacer_.Restart();
    speaker_.Restart();
    presenter_.Restarted();
  }
}

}  // namespace host
