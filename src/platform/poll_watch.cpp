/*
 * Keeps the streak of equal polls: values 5, 5, 5 leave repeats_ at 0, 1, 2.
 */
#include "platform/poll_watch.h"

namespace platform {

void PollWatch::Saw(Source source, std::uint32_t value) {
  bool repeat = last_ == source && value == last_value_;
  repeats_ = repeat ? repeats_ + 1 : 0;
  last_ = source;
  last_value_ = value;
}

}  // namespace platform
