/*
 * Gathers consecutive frames that look alike into one job, then has worker threads encode each job
 * once and write the PNG under every number it covers. The pending run belongs to the submitting
 * thread alone; jobs reach the workers through a queue of limited length. Workers record failures
 * instead of throwing, and Finish sends the last run, joins the threads and only then reads the
 * outcome.
 */
#include "host/capture/png_writer.h"

#include <cstdio>
#include <new>

#include "host/common/output_file.h"
#include "host/common/png_encoder.h"

namespace host {

namespace {
constexpr std::size_t kQueuedJobs = 32;  // runs of frames waiting for a worker
}  // namespace

std::string FrameFileName(const std::string& folder, std::int64_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "/%06lld.png", static_cast<long long>(n));
  return folder + name;
}

FrameSequenceWriter::FrameSequenceWriter(std::string folder, const Font& font, int threads,
                                         std::string shown_folder)
    : folder_(std::move(folder)),
      shown_folder_(std::move(shown_folder)),
      font_(font),
      queue_(kQueuedJobs) {
  try {
    for (int i = 0; i < std::max(threads, 1); ++i) workers_.emplace_back([this] { Work(); });
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a joinable thread ends
    // the process, so the workers already started are stopped here.
    queue_.Close();
    for (std::thread& worker : workers_) worker.join();
    throw;
  }
}

FrameSequenceWriter::~FrameSequenceWriter() {
  queue_.Close();
  for (std::thread& worker : workers_) worker.join();
}

void FrameSequenceWriter::Submit(const platform::Frame& frame) {
  last_n_ = frame.n;
  // A run grows only while numbers are consecutive: with first_n 10 and count 3, only frame 13 can
  // join it. A gap starts a new job even if the picture is the same.
  if (pending_.count > 0 && pending_.first_n + pending_.count == frame.n &&
      FramesLookAlike(pending_.frame.view(), frame)) {
    ++pending_.count;
    return;
  }
  if (pending_.count > 0) Enqueue();
  pending_.frame.Assign(frame);
  pending_.first_n = frame.n;
  pending_.count = 1;
}

void FrameSequenceWriter::Enqueue() {
  queue_.Push(std::move(pending_));
  pending_ = Job{};
}

bool FrameSequenceWriter::Finish(std::string* error) {
  if (pending_.count > 0) Enqueue();
  queue_.Close();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  if (out_of_memory_ && first_error_.empty())
    first_error_ = "out of memory while writing the frames";
  if (!first_error_.empty()) {
    if (error != nullptr) *error = first_error_;
    return false;
  }
  return true;
}

void FrameSequenceWriter::Work() {
  // These buffers live as long as the worker and are handed to each job in turn.
  IndexedImage image;
  std::vector<std::uint8_t> png;
  Job job;
  while (queue_.Pop(job)) {
    try {
      WriteJob(job, image, png);
    } catch (const std::bad_alloc&) {
      out_of_memory_ = true;  // no allocation here: a worker's exception would end the process
    }
  }
}

void FrameSequenceWriter::WriteJob(const Job& job, IndexedImage& image,
                                   std::vector<std::uint8_t>& png) {
  platform::Frame frame = job.frame.view();
  std::string error;
  bool ok = EncodeFramePng(frame, font_, image, png, &error);
  for (std::int64_t i = 0; ok && i < job.count; ++i) {
    ok = WriteNewFile(FrameFileName(folder_, job.first_n + i), png.data(), png.size(), &error);
  }
  if (ok) return;
  // Only the first mention of the real folder is replaced in the message.
  if (!shown_folder_.empty() && error.find(folder_) != std::string::npos) {
    error.replace(error.find(folder_), folder_.size(), shown_folder_);
  }
  std::lock_guard lock(error_mutex_);
  if (first_error_.empty()) first_error_ = error;
}

}  // namespace host
