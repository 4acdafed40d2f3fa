// The speaker through SDL audio: a mono 16-bit 48 kHz device, pulling from a SpeakerStream.
// SDL's audio subsystem is initialised by Open and shut down by Close.
#pragma once

#include <SDL.h>

#include <string>

#include "host/common/speaker_stream.h"

namespace host {

class SdlAudio {
 public:
  SdlAudio() = default;
  ~SdlAudio() { Close(); }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the default output device and starts it pulling from `stream` at the emulated time
  // `clock` tells; both must outlive the device (until Close). False, with SDL's reason, when
  // there is no device: the caller plays silent. Call it before the machine starts: standard
  // error is shut while the sound libraries look for a device.
  bool Open(SpeakerStream& stream, const PublishingPacer& clock, std::string* error);
  // Open, or without a device the one line on standard error that says the run plays silent.
  void OpenOrPlaySilent(SpeakerStream& stream, const PublishingPacer& clock);
  // Holds the device (it plays silence and pulls nothing) or lets it pull again; nothing
  // without a device.
  void SetPaused(bool paused);
  // Stops the device (its callback has returned when this does) and closes it.
  void Close();

 private:
  static void Callback(void* self, Uint8* data, int bytes);

  SpeakerStream* stream_ = nullptr;
  const PublishingPacer* clock_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
};

}  // namespace host
