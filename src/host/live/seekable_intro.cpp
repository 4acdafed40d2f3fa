#include "host/live/seekable_intro.h"

#include <utility>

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
  if (current_ != nullptr) {
    current_->PressCtrlBreak();
  } else {
    ctrl_break_ = true;
  }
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
  if (ended_ || ctrl_c_ || terminate_ || (signals_ && SignalBridge::AnyReceived())) return;
  request_.Add(action);
  if (request_.empty()) return;
  stop_.store(true, std::memory_order_release);
  pacer_.Interrupt();  // the machine may sleep or be held by a pause in its pacer
}

void SeekableIntro::Follow(std::function<void(platform::Machine&)> follow) {
  std::lock_guard lock(mutex_);
  follow_ = std::move(follow);
  if (follow_ && following_ != nullptr) follow_(*following_);
}

void SeekableIntro::Install(platform::Machine& machine) {
  std::lock_guard lock(mutex_);
  following_ = &machine;
  if (!signals_) signals_.emplace(machine);
  if (follow_) follow_(machine);
}

void SeekableIntro::Land(platform::Machine& machine) {
  std::lock_guard lock(mutex_);
  current_ = &machine;
  SignalBridge::Retarget(machine);
  SignalBridge::Requests signalled = SignalBridge::Received();
  ctrl_c_ = ctrl_c_ || signalled.ctrl_c;
  terminate_ = terminate_ || signalled.quit;
  if (ctrl_c_) machine.PressCtrlC();
  if (terminate_) machine.RequestTerminate();
  if (std::exchange(ctrl_break_, false)) machine.PressCtrlBreak();
}

void SeekableIntro::LandedPacer::WaitUntil(std::int64_t emulated_ns) {
  if (!landed_) {
    landed_ = true;
    intro_.Land(intro_.playing_->machine());
  }
  intro_.pacer_.WaitUntil(emulated_ns);
}

// Each pass plays one machine until it ends the run or a seek stops it.
void SeekableIntro::Play() {
  platform::MachineConfig config = config_;
  Span span;
  while (true) {
    landed_pacer_.Restart();
    auto next = std::make_unique<Replay>(presenter_, landed_pacer_, config, span, &stop_, &log_);
    Install(next->machine());
    stopped_ = std::move(playing_);  // the one before it goes now
    playing_ = std::move(next);
    std::optional<int> status = playing_->Run();
    SeekRequest request;
    {
      std::lock_guard lock(mutex_);
      current_ = following_ = nullptr;
      if (status) {
        ended_ = true;
        status_ = *status;
        break;
      }
      SignalBridge::Hold();  // until the next has landed
      request = request_;
      request_ = {};
      stop_.store(false, std::memory_order_release);
    }
    std::optional<std::int64_t> to =
        SeekTarget(request, presenter_.position_ns(), playing_->filter(), log_);
    if (!to) {  // a step forward beyond the frames played so far: the run's map has them
      log_.NoteFrames(MapRun(config_).frames_ns);
      to = SeekTarget(request, presenter_.position_ns(), playing_->filter(), log_);
    }
    span.from_ns = to.value_or(kEndOfRun - 1);  // past the last frame: the end
    config = log_.SeekTo(config_, span.from_ns);
    pacer_.Restart();
    speaker_.Restart();
    presenter_.Restarted();
  }
}

}  // namespace host
