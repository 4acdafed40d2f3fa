// The newest frame, handed from the machine's thread to a presenting thread. (Whether it shows
// anything new is FramesLookAlike, render.h.)
#pragma once

#include <mutex>
#include <utility>

#include "host/common/render.h"
#include "platform/host.h"

namespace host {

class FrameSlot {
 public:
  // Machine's thread: keeps a copy of `frame`, replacing one not taken yet. True when the slot
  // held no untaken frame, so the reader may need a wake-up.
  bool Put(const platform::Frame& frame) {
    std::lock_guard lock(mutex_);
    latest_.Assign(frame);
    bool was_empty = !fresh_;
    fresh_ = true;
    return was_empty;
  }
  // Presenting thread: swaps the newest frame into `into` if one came since the last Take.
  bool Take(FrameCopy& into) {
    std::lock_guard lock(mutex_);
    if (!fresh_) return false;
    std::swap(latest_, into);
    fresh_ = false;
    return true;
  }
  bool fresh() {
    std::lock_guard lock(mutex_);
    return fresh_;
  }

 private:
  std::mutex mutex_;
  FrameCopy latest_;  // reassigned in place: its buffers are reused from frame to frame
  bool fresh_ = false;
};

}  // namespace host
