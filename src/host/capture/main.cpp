// vorintro-capture: runs the intro headless, as fast as the machine allows (or in real time),
// and records what the display and the speaker did: PNG frames, a WAV file, a video through
// ffmpeg, a JSON Lines trace. Ends with the intro's exit status; a failure of the tool itself
// (a bad option, an unwritable folder, no font, no ffmpeg) is one line on standard error and
// status 64, which no run of the intro gives. During the run, SIGINT presses Ctrl-Break and
// SIGTERM or SIGHUP makes the break request, as for vorintro; the recording then shows it.
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "host/capture/capture_host.h"
#include "host/capture/output_file.h"
#include "host/capture/png_writer.h"
#include "host/capture/progress.h"
#include "host/capture/video.h"
#include "host/capture/wav.h"
#include "host/common/font.h"
#include "host/common/null_host.h"
#include "host/common/pacer.h"
#include "host/common/speaker_synth.h"
#include "host/common/terminal.h"
#include "platform/clock.h"
#include "platform/machine.h"

namespace {

constexpr int kToolError = 64;
// What a complete run of the intro takes, for the progress bar.
constexpr std::int64_t kExpectedRunNs = 20'034'000'000;
constexpr std::int64_t kMaxFreeMemory = 640 * 1024;
constexpr double kMaxScheduleSeconds = 24 * 60 * 60;

struct Options {
  std::string frames, wav, video, trace;
  std::string start_time;
  std::int64_t memory = platform::kDefaultFreeMemory;
  std::optional<double> break_at, terminate_at;
  bool realtime = false, quiet = false;
};

int ToolError(const std::string& message) {
  std::fprintf(stderr, "vorintro-capture: %s\n", message.c_str());
  return kToolError;
}

std::int64_t SecondsToNs(double seconds) {
  return std::llround(seconds * 1e9);
}

// Makes the frames folder if need be and checks that files can be made in it.
bool PrepareFramesFolder(const std::string& folder, std::string* error) {
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code || !std::filesystem::is_directory(folder)) {
    *error = "cannot make the frames folder " + folder + (code ? ": " + code.message() : "");
    return false;
  }
  host::OutputFile probe;
  if (!probe.Open(folder + "/probe", error)) return false;
  probe.Discard();
  return true;
}

// Frame files of an earlier, longer run into the same folder would read as part of this one.
void RemoveStaleFrames(const std::string& folder, std::int64_t last) {
  static const std::regex kFrameName("[0-9]{6}\\.png");
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
    std::string name = entry.path().filename().string();
    if (std::regex_match(name, kFrameName) && std::stoll(name.substr(0, 6)) > last) {
      std::filesystem::remove(entry.path(), code);
    }
  }
}

// One encoding thread per processor this process may run on, up to eight.
int FrameThreads() {
  cpu_set_t set;
  int cores = ::sched_getaffinity(0, sizeof set, &set) == 0
                  ? CPU_COUNT(&set)
                  : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, 8);
}

std::optional<platform::MachineConfig> ConfigFrom(const Options& options, std::string* error) {
  platform::MachineConfig config;
  config.start_time_of_day_ns = host::LocalTimeOfDayNs();
  if (!options.start_time.empty()) {
    std::optional<std::int64_t> start = platform::ParseTimeOfDay(options.start_time);
    if (!start) {
      *error = "--start-time: expected HH:MM:SS or HH:MM:SS.ff, not " + options.start_time;
      return std::nullopt;
    }
    config.start_time_of_day_ns = *start;
  }
  config.free_memory = options.memory;
  if (options.break_at) config.break_at_ns = SecondsToNs(*options.break_at);
  if (options.terminate_at) config.terminate_at_ns = SecondsToNs(*options.terminate_at);
  return config;
}

// What a run records into. Every output is opened (under its temporary name) before the run,
// so that an unwritable place, a missing font or a missing ffmpeg is reported before any work;
// only Finish gives the files their finished names.
class Recording {
 public:
  bool Open(const Options& options, std::string* error);
  host::CaptureOutputs outputs() { return {frames_.get(), video_.get(), trace_.stream()}; }
  // Writes what the run left in `presenter`. False, with the first failure, if any failed.
  bool Finish(const host::CaptureHost& presenter, std::string* error);

 private:
  std::string frames_folder_;
  std::optional<host::Font> font_;
  host::OutputFile trace_, wav_;
  std::unique_ptr<host::FrameSequenceWriter> frames_;
  std::unique_ptr<host::VideoRecorder> video_;
  std::vector<char> trace_buffer_;
};

bool Recording::Open(const Options& options, std::string* error) {
  std::optional<host::VideoFormat> video_format;
  if (!options.video.empty()) {
    video_format = host::VideoFormatForPath(options.video);
    if (!video_format) {
      *error = "--video: the file must end in .mp4, .mkv or .gif: " + options.video;
      return false;
    }
    if (!host::FindOnPath("ffmpeg")) {
      *error = "--video needs the ffmpeg program, and there is none on PATH";
      return false;
    }
  }
  if (!options.frames.empty() || video_format) {
    font_ = host::FindTextFont(error);
    if (!font_) return false;
  }
  if (!options.trace.empty()) {
    if (!trace_.Open(options.trace, error)) return false;
    trace_buffer_.resize(1 << 20);
    std::setvbuf(trace_.stream(), trace_buffer_.data(), _IOFBF, trace_buffer_.size());
  }
  if (!options.wav.empty() && !wav_.Open(options.wav, error)) return false;
  if (!options.frames.empty()) {
    if (!PrepareFramesFolder(options.frames, error)) return false;
    frames_folder_ = options.frames;
    frames_ = std::make_unique<host::FrameSequenceWriter>(options.frames, *font_, FrameThreads());
  }
  if (video_format) {
    video_ = std::make_unique<host::VideoRecorder>(options.video, *video_format, *font_);
    if (!video_->Start(error)) return false;
  }
  return true;
}

bool Recording::Finish(const host::CaptureHost& presenter, std::string* error) {
  bool ok = true;
  auto step = [&](bool step_ok, const std::string& why) {
    if (!step_ok && ok) *error = why;
    ok = ok && step_ok;
  };
  std::string why;
  if (frames_) {
    step(frames_->Finish(&why), why);
    RemoveStaleFrames(frames_folder_, frames_->last_frame());
  }
  if (wav_.stream() != nullptr) {
    std::vector<std::int16_t> samples =
        host::RenderSpeaker(presenter.speaker(), 0, presenter.end_ns());
    std::vector<std::uint8_t> bytes = host::EncodeWav(samples, host::kAudioRateHz);
    std::fwrite(bytes.data(), 1, bytes.size(), wav_.stream());
    step(wav_.Commit(&why), why);
  }
  if (trace_.stream() != nullptr) step(trace_.Commit(&why), why);
  if (video_) {
    bool made = false;
    step(video_->Finish(presenter.end_ns(), presenter.speaker(), &made, &why), why);
    if (ok && !made) {
      std::fputs("vorintro-capture: nothing was displayed, so no video was made\n", stderr);
    }
  }
  return ok;
}

int Capture(const Options& options) {
  std::string error;
  std::optional<platform::MachineConfig> config = ConfigFrom(options, &error);
  if (!config) return ToolError(error);
  Recording recording;
  if (!recording.Open(options, &error)) return ToolError(error);

  host::CaptureHost presenter(recording.outputs());
  host::RealTimePacer realtime;
  platform::InstantPacer instant;
  std::int64_t expected = kExpectedRunNs;
  for (std::int64_t at : {config->break_at_ns, config->terminate_at_ns}) {
    if (at >= 0) expected = std::min(expected, at);
  }
  bool show_progress = !options.quiet && ::isatty(STDERR_FILENO);
  host::ProgressPacer pacer(options.realtime ? static_cast<platform::Pacer&>(realtime) : instant,
                            expected, show_progress);
  int status = host::RunIntroOn(presenter, pacer, *config);
  pacer.Clear();

  if (!recording.Finish(presenter, &error)) return ToolError(error);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Runs the intro headless and records it: PNG frames, the speaker as WAV, a video through "
      "ffmpeg, a JSON Lines trace. Ends with the intro's exit status (64: the tool failed).",
      "vorintro-capture"};
  Options options;
  app.add_option("--frames", options.frames, "write each displayed frame as DIR/000001.png, ...")
      ->type_name("DIR");
  app.add_option("--wav", options.wav, "write the speaker as 16-bit mono PCM at 48 kHz")
      ->type_name("FILE");
  app.add_option("--video", options.video, "write a video through ffmpeg: .mp4, .mkv or .gif")
      ->type_name("FILE");
  app.add_option("--trace", options.trace, "write the platform events as JSON Lines")
      ->type_name("FILE");
  app.add_option("--start-time", options.start_time,
                 "time of day at the start, HH:MM:SS[.ff] (default: now); fixes the random seed")
      ->type_name("TIME");
  app.add_option("--memory", options.memory, "free conventional memory for the heap, in bytes")
      ->type_name("BYTES")
      ->check(CLI::Range(std::int64_t{0}, kMaxFreeMemory));
  app.add_option("--break-at", options.break_at, "press Ctrl-Break at this emulated time")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, kMaxScheduleSeconds));
  app.add_option("--terminate-at", options.terminate_at,
                 "make the operating system's break request at this emulated time")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, kMaxScheduleSeconds));
  app.add_flag("--realtime", options.realtime, "pace the run in real time instead of at once");
  app.add_flag("--quiet", options.quiet, "no progress bar");
  app.set_version_flag("--version", std::string("vorintro-capture ") + VORINTRO_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    return ToolError(std::string(e.what()) + " (see --help)");
  }
  ::signal(SIGPIPE, SIG_IGN);  // a vanished ffmpeg shows as a failed write instead
  return Capture(options);
}
