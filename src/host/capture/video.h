// Video files of a run through the ffmpeg program: MP4 (H.264 and AAC), Matroska (the same) or
// GIF (no sound), chosen by the file's extension.
//
// Timing. A video has a constant frame rate, the displayed frames do not quite: each mode
// switch restarts the scan, and text mode (28.322 MHz, 900 dots a line) runs a hair faster
// than mode 13h (25.175 MHz, 800 dots). Slot k of the video stands at emulated time
// T0 + k / rate, T0 the first frame's retrace, and shows the last frame displayed at or before
// that time, so picture and sound stay together to the sample. The rate is mode 13h's,
// 25,175,000 / (800 x 449) = 125875/1796 Hz (about 70.086), for both modes: in text mode a slot
// now and then shows a frame twice or skips one (the two rates differ by 5 parts in a million).
// GIF plays 50 frames a second: slots every 20 ms.
//
// Picture. Every slot is scaled by area to a 4:3 raster of square pixels: 960 x 720 (GIF:
// 640 x 480), mode 13h's 320 x 200 and text's 720 x 400 both filling the screen as on a
// VGA monitor. With the CRT look (MP4 and Matroska only) the slot is drawn by CrtLook
// (host/common/crt_look.h) at that size instead.
//
// Work. Each picture goes to ffmpeg once, with the time of the first slot that shows it, in a
// Matroska stream of raw pictures (raw_matroska.h) through a pipe while the machine runs; the
// encoder keeps those times on the slots' grid (`-r` with variable frame rate), so a still
// screen costs neither the pipe nor the encoder anything. Pictures are rendered, scaled and
// converted on a few worker threads at once and written to the pipe in order. The sound is
// known only at the end, so MP4 and Matroska are then muxed in a second, copying pass. Every
// intermediate and the result are written under temporary names (common/output_file.h); only a
// complete video is given its finished name, by Publish.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/capture/gif_palette.h"
#include "host/capture/process.h"
#include "host/capture/raw_matroska.h"
#include "host/capture/work_queue.h"
#include "host/common/crt_look.h"
#include "host/common/font.h"
#include "host/common/output_file.h"
#include "host/common/render.h"
#include "host/common/scaler.h"
#include "platform/host.h"

namespace host {

enum class VideoFormat { kMp4, kMatroska, kGif };

// The format for a file name's extension (.mp4, .mkv, .gif, in any case), or empty.
std::optional<VideoFormat> VideoFormatForPath(const std::string& path);

struct FrameRate {
  std::int64_t numerator;
  std::int64_t denominator;
};
FrameRate VideoFrameRate(VideoFormat format);

// RGB (3 bytes a pixel) to planar YUV 4:2:0 as the H.264 encoder takes it: BT.709, studio
// range. `yuv` holds width * height * 3 / 2 bytes; width and height are even.
void RgbToYuv420(const std::uint8_t* rgb, int width, int height, std::uint8_t* yuv);

// How many threads make the pictures of a video, and how many the H.264 encoder takes, on a
// machine of `processors`: the encoder gains little past a few (its frames are small and most
// of them change little), and what it does not take the pictures' workers use.
struct VideoThreads {
  int picture_workers;
  int encoder_threads;
};
VideoThreads VideoThreadsFor(VideoFormat format, int processors);

// Emulated nanoseconds from the first slot to slot k (rounded down): k * den / num seconds.
std::int64_t SlotOffsetNs(FrameRate rate, std::int64_t k);

// Slot picking: how many slots from `next_slot` on begin before a frame displayed at `time_ns`
// (slot k beginning at `origin_ns` + SlotOffsetNs(rate, k)). Each of them shows the frame
// displayed before that one; a slot that begins at the very time of a frame shows that frame.
std::int64_t SlotsBefore(FrameRate rate, std::int64_t origin_ns, std::int64_t next_slot,
                         std::int64_t time_ns);

class VideoRecorder {
 public:
  // `give_up` ends a wait on ffmpeg that should not go on (see GiveUpRule). `look` kCrt is for
  // MP4 and Matroska: a GIF's frames are the display's own indices.
  VideoRecorder(OutputPlace place, VideoFormat format, const Font& font, GiveUpRule give_up = {},
                Look look = Look::kSharp);
  ~VideoRecorder();  // stops ffmpeg and removes what is not finished
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // Makes the temporaries and starts ffmpeg. False, with the reason, when it cannot.
  bool Start(std::string* error);
  // Every displayed frame, in order, on the machine's thread.
  void OnFrame(const platform::Frame& frame);
  // The screen the program left, at its end (after the last OnFrame): the first slot at or
  // after the end shows it, and the video ends after that slot, so that its last picture holds
  // for one frame period what a monitor would have kept.
  void OnFinalFrame(const platform::Frame& frame);
  // Ends the picture at emulated time `end_ns` (the program's end), adds the sound from
  // `speaker` and writes the finished file. False, with the reason, on failure. A run that
  // displayed nothing makes no video: true, with `made` false. The video stays under its
  // temporary name until Publish.
  bool Finish(std::int64_t end_ns, const std::vector<platform::SpeakerEvent>& speaker, bool* made,
              std::string* error);
  // Gives a finished video its name (a device or FIFO gets its bytes). False, with the reason.
  bool Publish(std::string* error);
  // Whether a wait on ffmpeg was given up (and the video with it).
  bool abandoned() const { return abandoned_; }

 private:
  // A picture to make: the frame, the slot from which it shows, its place in the stream.
  struct Job {
    FrameCopy frame;
    std::int64_t slot = 0;
    std::int64_t sequence = 0;
  };
  // A worker's own: its scalers (which keep work space) and buffers.
  struct Scratch {
    std::unique_ptr<AreaScaler> graphics_scaler, text_scaler;
    std::unique_ptr<CrtLook> graphics_crt, text_crt;  // with the CRT look, in their place
    IndexedImage indices;
    std::vector<std::uint8_t> rgb, scaled, picture;
    std::array<std::uint32_t, platform::kDacEntries> colours{};
  };
  void EmitSlotsBefore(std::int64_t time_ns);
  void Show(std::int64_t slot, bool even_if_alike);
  void Work();
  void Picture(const platform::Frame& frame, Scratch& scratch);
  bool WriteInTurn(const Job& job, Scratch& scratch);
  bool MakeTemporaries(std::string* error);
  bool StartWorkers(int workers, std::string* error);
  bool StopWorkers();
  bool Mux(std::int64_t origin_ns, std::int64_t end_ns,
           const std::vector<platform::SpeakerEvent>& speaker, std::string* error);
  void RemoveTemporaries();

  OutputPlace place_;
  std::string path_;  // as given, for messages
  VideoFormat format_;
  const Font& font_;
  FrameRate rate_;
  Look look_;
  int width_, height_;
  VideoThreads threads_;
  std::string picture_path_;  // pass one's output
  std::string sound_path_;
  std::string result_path_;  // the finished video under its temporary name
  std::vector<FatalSignalTemporary> temporary_guards_;
  ChildProcess encoder_;
  bool started_ = false;
  bool finished_ = false;  // Finish made the video; Publish has not yet named it
  bool abandoned_ = false;
  GiveUpRule give_up_;

  // Slot picking, on the machine's thread.
  FrameCopy last_;               // the last frame displayed
  FrameCopy sent_;               // the last frame sent to the workers
  std::int64_t sent_slot_ = -1;  // the slot it shows from
  std::int64_t origin_ns_ = -1;  // the first frame's time; -1 before it
  std::int64_t next_slot_ = 0;
  std::int64_t slots_sent_ = 0;
  std::int64_t jobs_sent_ = 0;

  // The workers: each makes whole pictures; they take turns, in the jobs' order, at the pipe.
  std::vector<std::thread> workers_;
  WorkQueue<Job> queue_;
  std::mutex turn_mutex_;
  std::condition_variable turn_;
  std::int64_t next_turn_ = 0;  // the sequence number whose picture goes next
  bool pipe_failed_ = false;    // under turn_mutex_
  GifPalettes gif_palettes_;    // in turn
};

}  // namespace host
