// vorintro-capture: runs the intro headless, as fast as the machine allows (or in real time),
// and records what the display and the speaker did: PNG frames, a WAV file, a video through
// ffmpeg, a JSON Lines trace. Ends with the intro's exit status; a failure of the tool itself
// (a bad option, an unwritable folder, no font, no ffmpeg) is one line on standard error and
// status 64, which no run of the intro gives. During the run, SIGINT makes the operating
// system's Ctrl-C break request (with DOS's "^C" echo) and SIGTERM or SIGHUP makes it without
// the echo, as for vorintro; the recording then shows it. `--dir` (VORINTRO_DIR) names the folder
// the emulated DOS looks in; the recorder's own outputs are relative to the current directory.
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/capture/capture_host.h"
#include "host/capture/png_writer.h"
#include "host/capture/progress.h"
#include "host/capture/video.h"
#include "host/capture/wav.h"
#include "host/common/crt_look.h"
#include "host/common/data_dir.h"
#include "host/common/descriptors.h"
#include "host/common/dos_drive.h"
#include "host/common/fatal_signals.h"
#include "host/common/font.h"
#include "host/common/font_file.h"
#include "host/common/local_time.h"
#include "host/common/null_host.h"
#include "host/common/output_file.h"
#include "host/common/pacer.h"
#include "host/common/processors.h"
#include "host/common/seek.h"
#include "host/common/speaker_synth.h"
#include "host/common/tty.h"
#include "host/common/usage.h"
#include "intro/intro.h"
#include "platform/clock.h"
#include "platform/dos_names.h"
#include "platform/machine.h"

namespace {

constexpr int kToolError = 64;
// What a complete run of the intro takes, for the progress bar.
constexpr std::int64_t kExpectedRunNs = 20'034'000'000;
constexpr std::int64_t kMaxFreeMemory = 640 * 1024;
constexpr double kMaxScheduleSeconds = 24 * 60 * 60;
constexpr int kKeptFreeHeapBytes = 16 << 20;

struct Options {
  std::string frames, wav, video, trace;
  std::string look = "sharp";  // the video's look: sharp or crt
  std::string dir;             // --dir, else VORINTRO_DIR, else the current directory
  const char* dir_source = "--dir";
  std::string start_time;
  std::int64_t memory = platform::kDefaultFreeMemory;
  std::optional<double> break_at, terminate_at;
  std::optional<double> from, to;  // the span recorded, in emulated seconds
  bool realtime = false, quiet = false;
};

int ToolError(const std::string& message) {
  std::fprintf(stderr, "vorintro-capture: %s\n", message.c_str());
  return kToolError;
}

std::int64_t SecondsToNs(double seconds) {
  return std::llround(seconds * 1e9);
}

std::string SecondsText(std::int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(ns) / 1e9);
  return text;
}

// Frame files (NNNNNN.png): those of an earlier, longer run in the frames folder would read as
// part of this one, and no other output may take such a name there.
bool IsFrameName(const std::string& name) {
  static const std::regex kFrameName("[0-9]{6}\\.png");
  return std::regex_match(name, kFrameName);
}

// One encoding thread per processor this process may run on, up to eight.
int FrameThreads() {
  return std::min(host::UsableProcessors(), 8);
}

// The machine's settings from the options; `first_run` is set when no folder was asked for and
// the run takes the folder of the data file the recorder came with (host::FirstRunFolder).
std::optional<platform::MachineConfig> ConfigFrom(const Options& options, bool* first_run,
                                                  std::string* error) {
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
  std::string why;
  std::optional<std::string> folder = host::DosFolder(options.dir, &why);
  if (!folder) {
    *error = std::string(options.dir_source) + ": " + why;
    return std::nullopt;
  }
  config.dos_directory = *folder;
  *first_run = false;
  if (options.dir.empty()) {
    if (std::optional<std::string> own = host::FirstRunFolder(*folder)) {
      config.dos_directory = *own;
      *first_run = true;
    }
  }
  return config;
}

// Before and after the run (during it the machine's SignalBridge has them), SIGINT, SIGTERM
// and SIGHUP only note that the user wants the tool to end. Caught without SA_RESTART, they
// also break a wait for a FIFO's reader (its open, or a write to a full pipe), which then fails;
// the tool ends with 255 and one line, and removes what it had begun to write.
std::atomic<bool> interrupted{false};

extern "C" void NoteInterrupt(int) {
  interrupted.store(true);
}

void CatchInterrupts() {
  static_assert(std::atomic<bool>::is_always_lock_free);
  struct sigaction action {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

// A wait on ffmpeg (a write to its full pipe, its end) ends at once when the user asks the tool
// to end outside the run. During the run a signal is the intro's break request, which a working
// ffmpeg lets the run finish and record; such a wait ends only once ffmpeg has also stalled
// (taken nothing and used no processor time for a while).
constexpr std::chrono::milliseconds kFfmpegStall{3000};

bool GiveUpOnFfmpeg(std::chrono::milliseconds idle) {
  return interrupted.load() || (host::SignalBridge::AnyReceived() && idle >= kFfmpegStall);
}

int Interrupted() {
  std::fputs("vorintro-capture: interrupted\n", stderr);
  return 255;
}

// What a run records into. Every place is worked out and every output opened (under its
// temporary name) before the run, so that an unusable place, two outputs naming one file, a
// missing font or ffmpeg, or no threads are reported before any work; only Finish gives the
// files their finished names, and only when every one of them was written whole.
class Recording {
 public:
  // `dos_directory`: the folder the emulated DOS reads, whose data file no output may name.
  bool Open(const Options& options, const std::string& dos_directory, std::string* error);
  host::CaptureOutputs outputs() {
    return {frames_.get(), video_.get(), trace_.is_open() ? &trace_ : nullptr};
  }
  // Writes what the run left in `presenter`. False, with the first failure, if any failed; then
  // no output is left under its finished name (a device or FIFO keeps what it was sent).
  // The sound and the video cover [from_ns, end_ns).
  bool Finish(const host::CaptureHost& presenter, std::int64_t from_ns, std::int64_t end_ns,
              std::string* error);
  // Whether a signal ended a wait on ffmpeg, and so the video.
  bool abandoned() const { return video_ && video_->abandoned(); }

 private:
  bool ResolvePlaces(const Options& options, std::string* error);
  bool EatsAnInput(const char* option, const host::OutputPlace& place,
                   const std::string& dos_directory, std::string* error) const;

  std::optional<host::OutputPlace> frames_place_, wav_place_, video_place_, trace_place_;
  std::optional<host::Font> font_;
  std::string font_path_;  // the file font_ came from
  host::OutputFile trace_, wav_;
  host::StagedFolder frames_folder_;
  std::unique_ptr<host::FrameSequenceWriter> frames_;
  std::unique_ptr<host::VideoRecorder> video_;
};

bool Recording::ResolvePlaces(const Options& options, std::string* error) {
  struct Named {
    const char* option;
    const std::string& path;
    std::optional<host::OutputPlace>& place;
  };
  std::vector<Named> files = {{"--wav", options.wav, wav_place_},
                              {"--video", options.video, video_place_},
                              {"--trace", options.trace, trace_place_}};
  for (Named& file : files) {
    if (file.path.empty()) continue;
    file.place = host::ResolveOutput(file.path, error);
    if (!file.place) return false;
  }
  if (!options.frames.empty()) {
    frames_place_ = host::ResolveOutputFolder(options.frames, error);
    if (!frames_place_) return false;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i].place) continue;
    const host::OutputPlace& place = *files[i].place;
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      if (files[j].place && host::SamePlace(place, *files[j].place)) {
        *error = std::string(files[i].option) + " and " + files[j].option +
                 " name one file: " + place.given + ", " + files[j].place->given;
        return false;
      }
    }
    if (frames_place_) {
      bool in_frames = frames_place_->exists && place.folder_device == frames_place_->device &&
                       place.folder_inode == frames_place_->inode && IsFrameName(place.name);
      if (in_frames || host::SamePlace(place, *frames_place_)) {
        *error =
            std::string(files[i].option) + " names a file of the --frames folder: " + place.given;
        return false;
      }
    }
  }
  return true;
}

// Whether `place` is a file the run reads, and would be replaced by what it writes: the data
// file (any entry of the DOS folder that DOS takes for DAZAREVI.DAT, whatever the case of its
// letters, an existing one by whichever name leads to it) or the font.
bool Recording::EatsAnInput(const char* option, const host::OutputPlace& place,
                            const std::string& dos_directory, std::string* error) const {
  auto same_file = [&](const std::string& path) {
    struct stat st {};
    return place.exists && ::stat(path.c_str(), &st) == 0 && st.st_dev == place.device &&
           st.st_ino == place.inode;
  };
  struct stat folder {};
  bool in_dos_folder = ::stat(dos_directory.c_str(), &folder) == 0 &&
                       folder.st_dev == place.folder_device && folder.st_ino == place.folder_inode;
  bool data_file = in_dos_folder && platform::SameDosName(place.name, host::kDataFileName);
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(dos_directory, code)) {
    std::string name = entry.path().filename().string();
    if (platform::SameDosName(name, host::kDataFileName) && same_file(entry.path().string())) {
      data_file = true;
    }
  }
  if (data_file) {
    *error = std::string(option) + " names the data file the run reads: " + place.given;
    return true;
  }
  if (font_ && same_file(font_path_)) {
    *error = std::string(option) + " names the font the run reads: " + place.given;
    return true;
  }
  return false;
}

bool Recording::Open(const Options& options, const std::string& dos_directory, std::string* error) {
  std::optional<host::VideoFormat> video_format;
  host::Look look = host::Look::kSharp;
  host::ParseLook(options.look, &look);
  if (look == host::Look::kCrt && options.video.empty()) {
    *error = "--look crt is for --video (the frames are the display's own pixels)";
    return false;
  }
  if (!options.video.empty()) {
    video_format = host::VideoFormatForPath(options.video);
    if (!video_format) {
      *error = "--video: the file must end in .mp4, .mkv or .gif: " + options.video;
      return false;
    }
    if (look == host::Look::kCrt && *video_format == host::VideoFormat::kGif) {
      *error = "--look crt needs an .mp4 or .mkv video (a GIF holds the display's own colours)";
      return false;
    }
    if (!host::FindOnPath("ffmpeg")) {
      *error = "--video needs the ffmpeg program, and there is none on PATH";
      return false;
    }
  }
  if (!options.frames.empty() || video_format) {
    font_ = host::FindTextFont(error, &font_path_);
    if (!font_) return false;
  }
  if (!ResolvePlaces(options, error)) return false;
  for (const auto& [option, place] : {std::pair{"--wav", &wav_place_},
                                      {"--video", &video_place_},
                                      {"--trace", &trace_place_},
                                      {"--frames", &frames_place_}}) {
    if (*place && EatsAnInput(option, **place, dos_directory, error)) return false;
  }
  if (trace_place_) {
    if (!trace_.Open(*trace_place_, error, &interrupted)) return false;
    trace_.SetBufferSize(1 << 20);
  }
  if (wav_place_ && !wav_.Open(*wav_place_, error, &interrupted)) return false;
  try {
    if (frames_place_) {
      if (!frames_folder_.Open(*frames_place_, &IsFrameName, error)) return false;
      frames_ = std::make_unique<host::FrameSequenceWriter>(frames_folder_.staging(), *font_,
                                                            FrameThreads(), options.frames);
    }
  } catch (const std::system_error& e) {
    *error = std::string("cannot start the threads that write the frames: ") + e.what();
    return false;
  }
  if (video_format) {
    video_ = std::make_unique<host::VideoRecorder>(*video_place_, *video_format, *font_,
                                                   &GiveUpOnFfmpeg, look);
    if (!video_->Start(error)) return false;
  }
  return true;
}

bool Recording::Finish(const host::CaptureHost& presenter, std::int64_t from_ns,
                       std::int64_t end_ns, std::string* error) {
  bool ok = true;
  auto step = [&](bool step_ok, const std::string& why) {
    if (!step_ok && ok) *error = why;
    ok = ok && step_ok;
  };
  std::string why;
  // Everything is written first, under temporary names ...
  if (frames_) step(frames_->Finish(&why), why);
  if (ok && wav_.is_open()) {
    std::vector<std::int16_t> samples = host::RenderSpeaker(presenter.speaker(), from_ns, end_ns);
    std::vector<std::uint8_t> bytes = host::EncodeWav(samples, host::kAudioRateHz);
    wav_.Write(bytes.data(), bytes.size());
    step(wav_.Finish(&why), why);
  }
  if (ok && trace_.is_open()) step(trace_.Finish(&why), why);
  bool made = false;
  if (ok && video_) step(video_->Finish(end_ns, presenter.speaker(), &made, &why), why);
  if (!ok) return false;  // the destructors remove what was written
  // ... and named only when all of it is whole, the frames last: a sequence replaced is the
  // one output whose earlier state a failure after it could not put back. A signal that ends
  // the process waits until they all have their names.
  host::FatalSignalsWait publishing;
  if (wav_place_) step(wav_.Publish(&why), why);
  if (ok && trace_place_) step(trace_.Publish(&why), why);
  if (ok && video_) step(video_->Publish(&why), why);
  if (ok && frames_) step(frames_folder_.Publish(&why), why);
  if (ok && video_ && !made) {
    std::fputs("vorintro-capture: nothing was displayed, so no video was made\n", stderr);
  }
  return ok;
}

// What a run leaves once Finish has succeeded (it fails unless every output was written whole),
// as its closing line names them: every output asked for, the video only if something was
// displayed.
std::vector<std::string> WrittenOutputs(const Options& options, std::int64_t frames) {
  std::vector<std::string> names;
  if (!options.frames.empty()) {
    names.push_back(options.frames.ends_with('/') ? options.frames : options.frames + "/");
  }
  if (!options.wav.empty()) names.push_back(options.wav);
  if (!options.video.empty() && frames > 0) names.push_back(options.video);
  if (!options.trace.empty()) names.push_back(options.trace);
  return names;
}

[[maybe_unused]] int Capture(const Options& options) {  // unused in the command-line fuzz target
  std::string error;
  bool first_run = false;
  std::optional<platform::MachineConfig> config = ConfigFrom(options, &first_run, &error);
  if (!config) return ToolError(error);
  CatchInterrupts();
  Recording recording;
  if (!recording.Open(options, config->dos_directory, &error))
    return interrupted ? Interrupted() : ToolError(error);
  if (interrupted) return Interrupted();

  host::CaptureHost presenter(recording.outputs());
  host::RealTimePacer realtime;
  platform::InstantPacer instant;
  host::Span span;
  if (options.from) span.from_ns = SecondsToNs(*options.from);
  if (options.to) span.to_ns = SecondsToNs(*options.to);
  std::int64_t expected = std::min(kExpectedRunNs, span.to_ns);
  for (std::int64_t at : {config->break_at_ns, config->terminate_at_ns}) {
    if (at >= 0) expected = std::min(expected, at);
  }
  bool show_progress = !options.quiet && ::isatty(STDERR_FILENO);
  host::ProgressPacer pacer(options.realtime ? static_cast<platform::Pacer&>(realtime) : instant,
                            expected, show_progress);
  // The moments before the span are replayed unpaced and not recorded; a span that ends before
  // the program does stops the run there, and the recording ends with status 0.
  std::optional<int> ended;
  std::int64_t end_ns = span.to_ns;
  {
    // On the heap: the machine's memory would not fit a small stack (`ulimit -s`).
    auto replay = std::make_unique<host::Replay>(presenter, pacer, *config, span);
    host::SignalBridge signals(replay->machine());
    host::TtyEchoGuard echo;
    ended = replay->Run();
    if (ended) end_ns = replay->machine().now_ns();
  }
  pacer.Clear();
  int status = ended.value_or(0);
  if (ended && end_ns < span.from_ns) {
    return ToolError("--from " + SecondsText(span.from_ns) + ": the run ends at " +
                     SecondsText(end_ns) + " s");
  }

  if (!recording.Finish(presenter, span.from_ns, end_ns, &error)) {
    return interrupted || recording.abandoned() ? Interrupted() : ToolError(error);
  }
  if (status == intro::kMissingDataFileStatus) {
    std::string hint = host::MissingDataFileHint(config->dos_directory, "vorintro-capture");
    std::fprintf(stderr, "vorintro-capture: %s\n", hint.c_str());
  }
  if (!options.quiet) {
    std::string line =
        host::WroteLine(WrittenOutputs(options, presenter.frames()), end_ns - span.from_ns,
                        presenter.frames(), first_run ? config->dos_directory : std::string());
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  return status;
}

// A value that starts with "--" is an option left without its value ("--wav --trace t"), not
// a name; a file of such a name can still be given as "./--name".
const CLI::Validator kNotAnOption(
    [](const std::string& value) {
      return value.starts_with("--") ? "a value may not start with --: " + value : std::string();
    },
    "", "not an option");
// A count of bytes: decimal digits only ("1e5", "0x10" and "-5" are no such number).
const CLI::Validator kWholeNumber(
    [](const std::string& value) {
      bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
      return digits ? std::string() : "not a whole number: " + value;
    },
    "", "whole number");
// CLI::Range lets NaN through (every comparison with it is false).
const CLI::Validator kFinite(
    [](const std::string& value) {
      double number = 0;
      return CLI::detail::lexical_cast(value, number) && !std::isfinite(number)
                 ? "not a finite number: " + value
                 : std::string();
    },
    "", "finite");

// The --help page.
std::string HelpPage(int width) {
  std::vector<host::HelpSection> sections = {
      {"", "Usage: vorintro-capture [OPTIONS]", {}},
      {"",
       "Runs the intro headless, as fast as the machine allows, and records what the display "
       "and the speaker did. On a terminal it shows a progress bar, and ends with one line "
       "naming what it wrote.",
       {}},
      {"Outputs (none by default: the run is only played):",
       "",
       {{"--frames DIR",
         "each displayed frame as an indexed PNG, DIR/000001.png, ..., and last "
         "the screen the program left"},
        {"--wav FILE", "the speaker as 16-bit mono PCM at 48 kHz"},
        {"--video FILE", "MP4, MKV or GIF by the extension, through ffmpeg, with sound"},
        {"--look LOOK",
         "the video's look: sharp (default) or crt, as a VGA monitor showed it (MP4 and MKV)"},
        {"--trace FILE", "the platform's events as JSON Lines"}}},
      {"The run:",
       "",
       {{"--start-time TIME",
         "the time of day at the start, HH:MM:SS[.ff] (default: now); it "
         "fixes the starfield's seed"},
        {"--memory BYTES", "free conventional memory for the heap, 0 to 655,360 (default " +
                               host::GroupThousands(platform::kDefaultFreeMemory) + ")"},
        {"--break-at SECONDS", "press Ctrl-Break at this emulated time"},
        {"--terminate-at SECONDS",
         "make the operating system's break request at this "
         "emulated time"},
        {"--dir DIR",
         "the folder DOS takes as its current directory, where the intro looks "
         "for DAZAREVI.DAT (default: VORINTRO_DIR, else see Data file below); the "
         "outputs stay relative to the current directory"},
        {"--realtime", "pace the run in real time (shows nothing)"},
        {"--quiet", "no progress bar and no closing line"},
        {"-h, --help", "print this help and end"},
        {"--version", "print the version and end"}}},
      {"Data file:",
       "With --dir or VORINTRO_DIR, DOS's current folder is the folder named, whatever it "
       "holds (one that names no folder is a bad value, 64). Without either it is the current "
       "directory when that holds a DAZAREVI.DAT (in "
       "any case of its letters), else the folder of the one the recorder came with (beside it "
       "in its build folder, or ../share/vorintro from an installed program's folder), and "
       "the closing line says so.",
       {}},
      {"Exit status:",
       "",
       {{"0, 1, 255, ...",
         "the intro's own: 0 after a whole run, 1 without the data file, 255 "
         "after a break, the error number after a fatal error"},
        {"64",
         "the recorder itself failed (a bad option, an output it cannot write, no "
         "ffmpeg); one line on standard error says why"}}},
  };
  return host::FormatHelp(sections, width);
}

// Reads the command line into `options`. Empty when the run is to go ahead; otherwise the
// status to end with, after the help, the version or the one line of a bad command line.
std::optional<int> ParseCommandLine(int argc, char** argv, Options& options) {
  CLI::App app{"Records a run of the intro, headless: PNG frames, WAV, video, trace.",
               "vorintro-capture"};
  app.set_help_flag();
  bool help = false;
  app.add_flag("-h,--help", help);
  app.add_option("--frames", options.frames, "write each displayed frame as DIR/000001.png, ...")
      ->type_name("DIR")
      ->check(kNotAnOption);
  app.add_option("--wav", options.wav, "write the speaker as 16-bit mono PCM at 48 kHz")
      ->type_name("FILE")
      ->check(kNotAnOption);
  app.add_option("--video", options.video, "write a video through ffmpeg: .mp4, .mkv or .gif")
      ->type_name("FILE")
      ->check(kNotAnOption);
  app.add_option("--look", options.look,
                 "the video's look: sharp (default) or crt, as a VGA monitor showed it")
      ->type_name("LOOK")
      ->check(CLI::IsMember({"sharp", "crt"}));
  app.add_option("--trace", options.trace, "write the platform events as JSON Lines")
      ->type_name("FILE")
      ->check(kNotAnOption);
  app.add_option("--start-time", options.start_time,
                 "time of day at the start, HH:MM:SS[.ff] (default: now); fixes the random seed")
      ->type_name("TIME")
      ->check(kNotAnOption);
  app.add_option("--memory", options.memory,
                 "free conventional memory for the heap, in bytes (default: " +
                     host::GroupThousands(platform::kDefaultFreeMemory) + ")")
      ->type_name("BYTES")
      ->check(kWholeNumber)
      ->check(CLI::Range(std::int64_t{0}, kMaxFreeMemory));
  app.add_option("--break-at", options.break_at, "press Ctrl-Break at this emulated time")
      ->type_name("SECONDS")
      ->check(kFinite)
      ->check(CLI::Range(0.0, kMaxScheduleSeconds));
  app.add_option("--terminate-at", options.terminate_at,
                 "make the operating system's break request at this emulated time")
      ->type_name("SECONDS")
      ->check(kFinite)
      ->check(CLI::Range(0.0, kMaxScheduleSeconds));
  app.add_option("--from", options.from,
                 "record from the first frame at or after this emulated time")
      ->type_name("SECONDS")
      ->check(kFinite)
      ->check(CLI::Range(0.0, kMaxScheduleSeconds));
  app.add_option("--to", options.to, "record up to this emulated time, and end the run there")
      ->type_name("SECONDS")
      ->check(kFinite)
      ->check(CLI::Range(0.0, kMaxScheduleSeconds));
  app.add_option("--dir", options.dir,
                 "the folder the emulated DOS takes as its current directory, where the intro "
                 "looks for DAZAREVI.DAT (default: VORINTRO_DIR, else the current directory)")
      ->type_name("DIR")
      ->check(kNotAnOption);
  app.add_flag("--realtime", options.realtime, "pace the run in real time instead of at once");
  app.add_flag("--quiet", options.quiet, "no progress bar and no closing line");
  app.set_version_flag("--version", std::string("vorintro-capture ") + VORINTRO_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    return ToolError(host::UsageErrorLine(e.what()) + " (see --help)");
  }
  if (help) {
    std::fputs(HelpPage(host::HelpColumns(STDOUT_FILENO)).c_str(), stdout);
    return 0;
  }
  if (options.to && *options.to <= options.from.value_or(0.0)) {
    return ToolError(options.from ? "--to must come after --from" : "--to must come after 0");
  }
  if (options.dir.empty()) {
    const char* dir = std::getenv(host::kDirVariable);
    if (dir != nullptr && *dir != '\0') {
      options.dir = dir;
      options.dir_source = host::kDirVariable;
    }
  }
  return std::nullopt;
}

}  // namespace

// The fuzz target of the command line compiles this file without its main.
#ifndef VORINTRO_CAPTURE_NO_MAIN
int main(int argc, char** argv) {
  host::OpenMissingStandardDescriptors();
  host::CatchFatalSignals();
  std::string limit_error;  // said only when the run is to go ahead
  bool enough_descriptors = host::EnsureDescriptorLimit(host::kDescriptorsNeeded, &limit_error);
  Options options;
  if (std::optional<int> status = ParseCommandLine(argc, argv, options)) return *status;
  if (!enough_descriptors) return ToolError(limit_error);
  ::signal(SIGPIPE, SIG_IGN);  // a vanished ffmpeg shows as a failed write instead
  ::signal(SIGXFSZ, SIG_IGN);  // a file size limit shows as a failed write (EFBIG) instead
  // Left ignored by a parent, SIGCHLD would have the kernel reap ffmpeg unasked, and how it
  // ended would be lost.
  ::signal(SIGCHLD, SIG_DFL);
  // The frame workers free their buffers at every frame; by default the C library would give
  // the top of each thread's heap back to the kernel each time (a madvise call a frame) only to
  // ask for it again at the next. Fixing the trim threshold also fixes the size from which
  // blocks are mapped on their own, at 128 KiB, which zlib's work space passes: that is raised
  // as well, so that it too comes from the heaps and is not mapped and faulted in anew.
  ::mallopt(M_TRIM_THRESHOLD, kKeptFreeHeapBytes);
  ::mallopt(M_MMAP_THRESHOLD, kKeptFreeHeapBytes);
  try {
    return Capture(options);
  } catch (const std::bad_alloc&) {
    return ToolError("out of memory");
  } catch (const std::system_error& e) {
    return ToolError(e.what());
  }
}
#endif
