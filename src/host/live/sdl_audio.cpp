#include "host/live/sdl_audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <span>

namespace host {

namespace {

// While it lives, standard error goes nowhere: the sound libraries under SDL (ALSA above all)
// print their own lines when a machine has no sound card, and the host says it in one.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

}  // namespace

bool SdlAudio::Open(SpeakerStream& stream, const PublishingPacer& clock, std::string* error) {
  Close();
  QuietStandardError quiet;  // before the machine runs, so nothing of the program's is lost
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *error = SDL_GetError();
    return false;
  }
  subsystem_ = true;
  stream_ = &stream;
  clock_ = &clock;
  SDL_AudioSpec wanted{};
  wanted.freq = kAudioRateHz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kAudioBlockSamples;
  wanted.callback = &SdlAudio::Callback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts to whatever the device takes, so the stream always
  // renders 48 kHz mono.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device_ == 0) {
    *error = SDL_GetError();
    Close();
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::Close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
  stream_ = nullptr;
  clock_ = nullptr;
}

void SdlAudio::Callback(void* self, Uint8* data, int bytes) {
  auto* audio = static_cast<SdlAudio*>(self);
  std::span<std::int16_t> out(reinterpret_cast<std::int16_t*>(data),
                              static_cast<std::size_t>(bytes) / sizeof(std::int16_t));
  audio->stream_->Fill(out, audio->clock_->EmulatedNow());
}

void SdlAudio::OpenOrPlaySilent(SpeakerStream& stream, const PublishingPacer& clock) {
  std::string error;
  if (!Open(stream, clock, &error))
    std::fprintf(stderr, "vorintro: no sound device (%s); playing silent\n", error.c_str());
}

}  // namespace host
