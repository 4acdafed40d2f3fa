#include "host/capture/video.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <system_error>

#include "host/capture/wav.h"
#include "host/common/output_file.h"
#include "host/common/processors.h"
#include "host/common/speaker_synth.h"

namespace host {

namespace {

constexpr std::size_t kQueuedJobs = 16;
constexpr int kMostEncoderThreads = 4;
constexpr int kMostPictureWorkers = 4;

// Every index once, for turning a whole DAC into colours.
const std::array<std::uint8_t, 256> kIdentity = [] {
  std::array<std::uint8_t, 256> all;
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  return all;
}();

// Each output pixel takes the index at the source pixel its top left corner falls on.
void PickNearest(const IndexedImage& in, int width, int height, std::uint8_t* out) {
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row =
        &in.pixels[static_cast<std::size_t>(y * in.height / height) * in.width];
    for (int x = 0; x < width; ++x) *out++ = row[x * in.width / width];
  }
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string RateText(FrameRate rate) {
  return std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator);
}

// Pass one: the Matroska stream of pictures on standard input into the picture stream, every
// picture's time kept on the slots' grid (`-r` the slots' rate, no frame repeated or dropped).
// GIF takes palette images (indices, then the 256 colours as 32-bit 0xAARRGGBB), each
// picture's palette its DAC; H.264 the encoder's own YUV 4:2:0, tuned for flat pictures, and
// without B-frames: with pictures that stay for varying times, their reordering would make
// the MP4's edit list end the picture a dozen slots early and costs quality.
std::vector<std::string> PictureCommand(VideoFormat format, FrameRate rate, int encoder_threads,
                                        const std::string& out) {
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), {"-f", "matroska", "-i", "pipe:0", "-r", RateText(rate)});
  argv.insert(argv.end(), {"-fps_mode", "vfr"});
  if (format == VideoFormat::kGif) {
    // The GIF muxer gives the last picture the delay of the one before it, unless told.
    std::int64_t slot_cs = 100 * rate.denominator / rate.numerator;
    argv.insert(argv.end(), {"-final_delay", std::to_string(slot_cs), "-f", "gif", out});
  } else {
    argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "veryfast", "-tune", "animation"});
    argv.insert(argv.end(),
                {"-crf", "18", "-bf", "0", "-threads", std::to_string(encoder_threads)});
    argv.insert(argv.end(), {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                             "bt709", "-color_range", "tv", "-aspect", "4:3"});
    argv.insert(argv.end(), {"-f", "nut", out});
  }
  return argv;
}

// Pass two: the picture stream copied, the sound encoded as AAC beside it.
std::vector<std::string> MuxCommand(VideoFormat format, const std::string& picture,
                                    const std::string& sound, const std::string& out) {
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel",
                                   "error",  "-nostdin",     "-y"};
  argv.insert(argv.end(), {"-f", "nut", "-i", picture, "-f", "wav", "-i", sound});
  argv.insert(argv.end(), {"-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"});
  argv.insert(argv.end(), {"-c:a", "aac", "-b:a", "128k"});
  if (format == VideoFormat::kMp4) {
    argv.insert(argv.end(), {"-movflags", "+faststart", "-f", "mp4", out});
  } else {
    argv.insert(argv.end(), {"-f", "matroska", out});
  }
  return argv;
}

}  // namespace

std::optional<VideoFormat> VideoFormatForPath(const std::string& path) {
  std::string lower = Lower(path);
  if (EndsWith(lower, ".mp4")) return VideoFormat::kMp4;
  if (EndsWith(lower, ".mkv")) return VideoFormat::kMatroska;
  if (EndsWith(lower, ".gif")) return VideoFormat::kGif;
  return std::nullopt;
}

FrameRate VideoFrameRate(VideoFormat format) {
  if (format == VideoFormat::kGif) return {50, 1};
  return {125'875, 1'796};  // 25,175,000 / (800 x 449), reduced
}

// BT.709 in studio range (Y 16-235, Cb and Cr 16-240), 8-bit fixed point; chroma from the mean
// of each 2 x 2 block.
void RgbToYuv420(const std::uint8_t* rgb, int width, int height, std::uint8_t* yuv) {
  std::uint8_t* y_plane = yuv;
  std::uint8_t* u_plane = yuv + static_cast<std::size_t>(width) * height;
  std::uint8_t* v_plane = u_plane + static_cast<std::size_t>(width / 2) * (height / 2);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    const std::uint8_t* p = rgb + 3 * i;
    y_plane[i] = static_cast<std::uint8_t>(((47 * p[0] + 157 * p[1] + 16 * p[2] + 128) >> 8) + 16);
  }
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      int sum[3] = {0, 0, 0};
      for (int dy = 0; dy < 2; ++dy) {
        const std::uint8_t* p = rgb + (static_cast<std::size_t>(2 * y + dy) * width + 2 * x) * 3;
        for (int c = 0; c < 3; ++c) sum[c] += p[c] + p[c + 3];
      }
      int r = sum[0], g = sum[1], b = sum[2];  // four times the mean
      std::size_t at = static_cast<std::size_t>(y) * (width / 2) + x;
      u_plane[at] = static_cast<std::uint8_t>(((-26 * r - 86 * g + 112 * b + 512) >> 10) + 128);
      v_plane[at] = static_cast<std::uint8_t>(((112 * r - 102 * g - 10 * b + 512) >> 10) + 128);
    }
  }
}

VideoThreads VideoThreadsFor(VideoFormat format, int processors) {
  processors = std::max(processors, 1);
  if (format == VideoFormat::kGif) return {std::min(processors, 2), 1};
  int encoder = std::min(processors, kMostEncoderThreads);
  return {std::clamp(processors - encoder, 1, kMostPictureWorkers), encoder};
}

std::int64_t SlotOffsetNs(FrameRate rate, std::int64_t k) {
  __extension__ typedef __int128 Wide;
  return static_cast<std::int64_t>(static_cast<Wide>(k) * rate.denominator * 1'000'000'000 /
                                   rate.numerator);
}

std::int64_t SlotsBefore(FrameRate rate, std::int64_t origin_ns, std::int64_t next_slot,
                         std::int64_t time_ns) {
  std::int64_t slots = 0;
  while (origin_ns + SlotOffsetNs(rate, next_slot + slots) < time_ns) ++slots;
  return slots;
}

VideoRecorder::VideoRecorder(OutputPlace place, VideoFormat format, const Font& font,
                             GiveUpRule give_up, Look look)
    : place_(std::move(place)),
      path_(place_.given),
      format_(format),
      font_(font),
      rate_(VideoFrameRate(format)),
      look_(look),
      threads_(VideoThreadsFor(format, UsableProcessors())),
      give_up_(std::move(give_up)),
      queue_(kQueuedJobs) {
  bool gif = format == VideoFormat::kGif;
  width_ = gif ? 640 : 960;
  height_ = gif ? 480 : 720;
}

VideoRecorder::~VideoRecorder() {
  StopWorkers();
  encoder_.Kill();  // without Finish the video is not wanted (after Finish, ffmpeg has ended)
  RemoveTemporaries();
}

// The temporaries lie beside the video, so that the finished one is renamed into place; for a
// device or a FIFO, which is written only when the video is complete, in the temporary folder.
bool VideoRecorder::MakeTemporaries(std::string* error) {
  std::string folder = place_.folder;
  if (place_.kind == OutputKind::kDirect) {
    const char* tmpdir = std::getenv("TMPDIR");
    folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  }
  bool gif = format_ == VideoFormat::kGif;
  FatalSignalsWait made_and_noted;  // no moment between a file and its note for a signal
  for (std::string* path : {&result_path_, &picture_path_, &sound_path_}) {
    if (gif && path == &picture_path_) continue;
    int fd = CreateTemporary(folder, path);
    if (fd < 0) {
      if (error != nullptr) *error = "cannot record video " + path_ + ": " + std::strerror(errno);
      RemoveTemporaries();
      return false;
    }
    ::close(fd);  // ffmpeg writes it (-y)
    temporary_guards_.emplace_back(*path, FatalSignalTemporary::Kind::kFile);
  }
  if (gif) picture_path_ = result_path_;
  return true;
}

bool VideoRecorder::Start(std::string* error) {
  if (!MakeTemporaries(error)) return false;
  std::string why;
  std::vector<std::string> argv =
      PictureCommand(format_, rate_, threads_.encoder_threads, picture_path_);
  if (!encoder_.Start(argv, true, &why, give_up_)) {
    if (error != nullptr) *error = "cannot record video " + path_ + ": " + why;
    return false;
  }
  bool gif = format_ == VideoFormat::kGif;
  RawTrack track{width_, height_, {'I', '4', '2', '0'}, SlotOffsetNs(rate_, 1)};
  if (gif) track.fourcc = {'P', 'A', 'L', '\x08'};
  std::vector<std::uint8_t> header = RawMatroskaHeader(track);
  pipe_failed_ = !encoder_.Write(header.data(), header.size());  // Finish reports it
  started_ = true;
  return StartWorkers(threads_.picture_workers, error);
}

// As many workers as asked for, or as many as the system gives, at least one.
bool VideoRecorder::StartWorkers(int workers, std::string* error) {
  for (int i = 0; i < workers; ++i) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error& e) {
      if (!workers_.empty()) break;
      if (error != nullptr)
        *error = std::string("cannot start a thread for the video: ") + e.what();
      started_ = false;
      return false;
    }
  }
  return true;
}

void VideoRecorder::OnFrame(const platform::Frame& frame) {
  if (!started_) return;
  if (origin_ns_ < 0) {
    origin_ns_ = frame.time_ns;
  } else {
    EmitSlotsBefore(frame.time_ns);
  }
  last_.Assign(frame);
}

void VideoRecorder::OnFinalFrame(const platform::Frame& frame) {
  if (!started_) return;
  OnFrame(frame);
  Show(next_slot_, false);  // Finish adds no slot after this one: it begins after the end
  ++next_slot_;
  ++slots_sent_;
}

// Every slot that begins before `time_ns` shows the last frame.
void VideoRecorder::EmitSlotsBefore(std::int64_t time_ns) {
  std::int64_t slots = SlotsBefore(rate_, origin_ns_, next_slot_, time_ns);
  if (slots == 0) return;
  Show(next_slot_, false);
  next_slot_ += slots;
  slots_sent_ += slots;
}

// The last frame from `slot` on: a new picture, unless it looks like the one the slots before
// show (then that one simply stays longer).
void VideoRecorder::Show(std::int64_t slot, bool even_if_alike) {
  if (!even_if_alike && !sent_.empty() && FramesLookAlike(last_.view(), sent_.view())) return;
  sent_ = last_;
  sent_slot_ = slot;
  queue_.Push({last_, slot, jobs_sent_++});
}

// The bytes ffmpeg gets for `frame`, into scratch.picture: for GIF the indices, picked nearest
// (mode 13h's pixels doubled across, text's ninth dots left out), and its colours (the palette
// is made safe for ffmpeg's encoder in turn, by GifPalettes: host/capture/gif_palette.h);
// otherwise the picture scaled by area as YUV.
void VideoRecorder::Picture(const platform::Frame& frame, Scratch& scratch) {
  RenderIndices(frame, font_, scratch.indices);
  const IndexedImage& indices = scratch.indices;
  bool graphics = indices.width == platform::kGraphicsWidth;
  bool known = graphics || indices.width == kTextPixelWidth;
  std::size_t pixels = static_cast<std::size_t>(width_) * height_;
  std::vector<std::uint8_t>& picture = scratch.picture;
  if (format_ == VideoFormat::kGif) {
    picture.assign(pixels + 4 * platform::kDacEntries, 0);
    if (known) PickNearest(indices, width_, height_, picture.data());
    IndicesToXrgb(kIdentity, frame.dac, scratch.colours.data());
    return;
  }
  scratch.scaled.assign(pixels * 3, 0);
  if (known && look_ == Look::kCrt) {
    // The look's reference draws the picture at the video's size from the indices.
    std::unique_ptr<CrtLook>& crt = graphics ? scratch.graphics_crt : scratch.text_crt;
    if (!crt) {
      crt = std::make_unique<CrtLook>(
          indices.width, indices.height,
          BeamLinesPerRow(graphics ? platform::kModeGraphics : platform::kModeText), width_,
          height_);
    }
    crt->Render(indices.pixels, frame.dac, scratch.scaled.data());
  } else if (known) {
    scratch.rgb.resize(indices.pixels.size() * 3);
    IndicesToRgb(indices.pixels, frame.dac, scratch.rgb.data());
    std::unique_ptr<AreaScaler>& scaler = graphics ? scratch.graphics_scaler : scratch.text_scaler;
    if (!scaler)
      scaler = std::make_unique<AreaScaler>(indices.width, indices.height, width_, height_);
    scaler->Scale(scratch.rgb.data(), scratch.scaled.data());
  }
  picture.resize(pixels * 3 / 2);
  RgbToYuv420(scratch.scaled.data(), width_, height_, picture.data());
}

void VideoRecorder::Work() {
  Scratch scratch;
  Job job;
  while (queue_.Pop(job)) {
    bool made = true;
    try {
      Picture(job.frame.view(), scratch);
    } catch (const std::bad_alloc&) {
      made = false;  // out of memory: Finish reports a failed video
    }
    std::unique_lock lock(turn_mutex_);
    turn_.wait(lock, [&] { return next_turn_ == job.sequence; });
    if (!made) pipe_failed_ = true;
    if (!pipe_failed_ && !WriteInTurn(job, scratch)) pipe_failed_ = true;
    ++next_turn_;
    lock.unlock();
    turn_.notify_all();
  }
}

// The picture into the pipe, its turn come (under turn_mutex_): GIF's palette first, which
// depends on the pictures before it.
bool VideoRecorder::WriteInTurn(const Job& job, Scratch& scratch) {
  std::vector<std::uint8_t>& picture = scratch.picture;
  if (format_ == VideoFormat::kGif) {
    std::size_t pixels = picture.size() - 4 * platform::kDacEntries;
    GifPalettes::Palette palette =
        gif_palettes_.Next(scratch.colours, std::span<std::uint8_t>(picture.data(), pixels));
    for (int i = 0; i < platform::kDacEntries; ++i) {
      for (int b = 0; b < 4; ++b) {
        picture[pixels + 4 * i + b] = static_cast<std::uint8_t>(palette[i] >> (8 * b));
      }
    }
  }
  std::vector<std::uint8_t> head =
      RawMatroskaBlockHeader(SlotOffsetNs(rate_, job.slot), picture.size());
  return encoder_.Write(head.data(), head.size()) && encoder_.Write(picture.data(), picture.size());
}

bool VideoRecorder::StopWorkers() {
  if (workers_.empty()) return true;
  queue_.Close();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  return !pipe_failed_;
}

bool VideoRecorder::Finish(std::int64_t end_ns, const std::vector<platform::SpeakerEvent>& speaker,
                           bool* made, std::string* error) {
  *made = false;
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = "cannot record video " + path_ + ": " + why;
    RemoveTemporaries();
    return false;
  };
  if (!started_) return fail("not started");
  if (origin_ns_ >= 0) {
    EmitSlotsBefore(std::max(end_ns, origin_ns_ + 1));
    // The last picture once more at the last slot, so that the picture stream lasts to its end
    // (a picture lasts one slot when no later one says how long).
    if (sent_slot_ >= 0 && sent_slot_ < slots_sent_ - 1) {
      last_ = sent_;
      Show(slots_sent_ - 1, true);
    }
  }
  bool piped = StopWorkers();
  if (slots_sent_ == 0) {
    encoder_.Kill();  // an empty video would only make ffmpeg complain
    RemoveTemporaries();
    return true;
  }
  ChildEnd end = encoder_.Wait();
  abandoned_ = end.abandoned;
  if (end.abandoned) return fail("ffmpeg was given up");
  if (!piped || !end.ok()) return fail("ffmpeg failed (" + end.Describe() + ")");
  if (format_ != VideoFormat::kGif) {
    std::int64_t picture_end = origin_ns_ + SlotOffsetNs(rate_, slots_sent_);
    if (!Mux(origin_ns_, picture_end, speaker, error)) return fail(error ? *error : "mux failed");
  }
  *made = true;
  finished_ = true;
  return true;
}

bool VideoRecorder::Publish(std::string* error) {
  if (!finished_) return true;
  finished_ = false;
  bool ok = true;
  if (place_.kind == OutputKind::kDirect) {
    std::ifstream in(result_path_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ok = in.good() || in.eof();
    if (ok) ok = WriteFileAtomically(place_.path, bytes.data(), bytes.size(), error);
  } else if (std::rename(result_path_.c_str(), place_.path.c_str()) != 0) {
    if (error != nullptr) *error = "cannot record video " + path_ + ": " + std::strerror(errno);
    ok = false;
  } else {
    result_path_.clear();  // it has the video's name now
  }
  RemoveTemporaries();  // for a device or FIFO, also the copy it was sent from
  return ok;
}

bool VideoRecorder::Mux(std::int64_t origin_ns, std::int64_t end_ns,
                        const std::vector<platform::SpeakerEvent>& speaker, std::string* error) {
  std::vector<std::int16_t> samples = RenderSpeaker(speaker, origin_ns, end_ns);
  std::vector<std::uint8_t> wav = EncodeWav(samples, kAudioRateHz);
  std::FILE* file = std::fopen(sound_path_.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(wav.data(), 1, wav.size(), file) == wav.size();
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) {
    if (error != nullptr) *error = "cannot write the sound beside it";
    return false;
  }
  std::vector<std::string> argv = MuxCommand(format_, picture_path_, sound_path_, result_path_);
  ChildProcess muxer;
  std::string why;
  if (!muxer.Start(argv, false, &why, give_up_)) {
    if (error != nullptr) *error = why;
    return false;
  }
  ChildEnd end = muxer.Wait();
  abandoned_ = end.abandoned;
  if (!end.ok()) {
    if (error != nullptr) *error = "ffmpeg failed to add the sound (" + end.Describe() + ")";
    return false;
  }
  return true;
}

void VideoRecorder::RemoveTemporaries() {
  for (std::string* path : {&picture_path_, &sound_path_, &result_path_}) {
    if (!path->empty()) ::unlink(path->c_str());
    path->clear();
  }
  temporary_guards_.clear();
}

}  // namespace host
