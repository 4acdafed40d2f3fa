// The PC speaker: one tone at a time, or silence. Each change is handed to the host as a
// timestamped event and traced; setting the tone that is already sounding changes nothing.
#pragma once

#include <cstdint>

#include "platform/host.h"
#include "platform/trace_sink.h"

namespace platform {

class Speaker {
 public:
  Speaker(Host& host, TraceSink trace) : host_(host), trace_(trace) {}

  void On(int hz, std::int64_t now_ns);  // hz <= 0 is silence
  void Off(std::int64_t now_ns);
  int hz() const { return hz_; }  // 0: silent

 private:
  Host& host_;
  TraceSink trace_;
  int hz_ = 0;
};

}  // namespace platform
