// What both live hosts start the same way before the intro: the speaker stream, the pacer that
// tells the audio thread where emulated time stands, and SDL's audio device pulling from the
// stream (unless the settings turn the sound off). The host then builds its presenter on
// speaker() and starts the intro (SeekableIntro) paced by pacer(). Declared before the presenter
// and the intro, the session outlives them: the device closes last of all, before the stream
// and the pacer it reads.
#pragma once

#include "host/common/speaker_stream.h"
#include "host/live/host_select.h"
#include "host/live/sdl_audio.h"

namespace host {

class LiveSession {
 public:
  // `lead_ns`: how far the machine may run ahead while it hands over nothing new (the host
  // holds what it shows until its time: Presenter::HoldHandOvers).
  explicit LiveSession(AudioMode audio, std::int64_t lead_ns = 0)
      : speaker_(audio == AudioMode::kFiltered), pacer_(lead_ns) {
    if (audio != AudioMode::kOff) audio_.OpenOrPlaySilent(speaker_, pacer_);
  }
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  SpeakerStream& speaker() { return speaker_; }
  PublishingPacer& pacer() { return pacer_; }

  // Stops emulated time and the sound, or starts them again where they stood (see
  // PublishingPacer). Any thread.
  void SetPaused(bool paused) {
    if (paused) {
      audio_.SetPaused(true);
      pacer_.Pause();
    } else {
      pacer_.Resume();
      audio_.SetPaused(false);
    }
  }

 private:
  SpeakerStream speaker_;
  PublishingPacer pacer_;
  SdlAudio audio_;
};

}  // namespace host
