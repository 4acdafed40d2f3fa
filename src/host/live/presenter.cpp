/*
 * Runs the machine on its own thread from construction on; Join waits for its end and returns the
 * intro's status.
 */
#include "host/live/presenter.h"

#include "intro/intro.h"

namespace host {

IntroThread::IntroThread(Presenter& presenter, platform::Pacer& pacer,
                         const platform::MachineConfig& config)
    : machine_(std::make_unique<platform::Machine>(config, presenter, pacer)), signals_(*machine_) {
  runner_ = std::thread([this] { status_ = machine_->Run(&intro::RunIntro); });
}

IntroThread::~IntroThread() {
  // The thread still uses machine_, so it must end before the members go.
  Join();
}

int IntroThread::Join() {
  // Joining makes the thread's write of status_ visible here; a repeated call skips it.
  if (runner_.joinable()) runner_.join();
  return status_;
}

}  // namespace host
