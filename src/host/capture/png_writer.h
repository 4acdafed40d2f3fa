// The recorder's frames: a writer that turns a run's frames into a numbered PNG sequence on
// worker threads (each encoded by png_encoder.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/capture/work_queue.h"
#include "host/common/font.h"
#include "host/common/png_encoder.h"
#include "host/common/render.h"
#include "platform/host.h"

namespace host {

// "DIR/000042.png" for frame 42.
std::string FrameFileName(const std::string& folder, std::int64_t n);

// Writes every frame handed to Submit as FOLDER/NNNNNN.png, numbered by Frame::n. Encoding runs
// on `threads` worker threads; a run of frames that look the same is rendered and encoded once
// and written under each of its numbers. FOLDER is a fresh one (the recorder's hidden staging
// folder, StagedFolder), so each file is made new and the whole sequence appears at once when
// it is published. Not thread-safe itself: one thread submits.
class FrameSequenceWriter {
 public:
  // Throws std::system_error when a worker thread cannot be started. Failures name the files
  // as in `shown_folder`, when given, instead of `folder`.
  FrameSequenceWriter(std::string folder, const Font& font, int threads,
                      std::string shown_folder = {});
  ~FrameSequenceWriter();  // waits for the workers
  FrameSequenceWriter(const FrameSequenceWriter&) = delete;
  FrameSequenceWriter& operator=(const FrameSequenceWriter&) = delete;

  // Copies the frame; blocks while the workers are far behind.
  void Submit(const platform::Frame& frame);
  // Waits until every submitted frame is written. False, with the first failure, if any failed.
  bool Finish(std::string* error);
  std::int64_t last_frame() const { return last_n_; }

 private:
  struct Job {
    FrameCopy frame;
    std::int64_t first_n = 0;
    std::int64_t count = 0;
  };
  void Enqueue();
  void Work();
  void WriteJob(const Job& job, IndexedImage& image, std::vector<std::uint8_t>& png);

  std::string folder_, shown_folder_;
  const Font& font_;
  std::vector<std::thread> workers_;
  WorkQueue<Job> queue_;
  std::mutex error_mutex_;
  std::string first_error_;
  std::atomic<bool> out_of_memory_{false};
  // The run being gathered on the submitting thread.
  Job pending_;
  std::int64_t last_n_ = 0;
};

}  // namespace host
