// The recorder's presenter: hands each displayed frame to the PNG sequence and the video, keeps
// the speaker's changes for the sound, writes the trace, and passes console text and standard
// output on as every native host does (ConsoleHost).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/capture/png_writer.h"
#include "host/capture/video.h"
#include "host/common/console_host.h"
#include "host/common/output_file.h"
#include "platform/host.h"

namespace host {

struct CaptureOutputs {
  FrameSequenceWriter* frames = nullptr;  // --frames, or null
  VideoRecorder* video = nullptr;         // --video, or null
  OutputFile* trace = nullptr;            // --trace, or null; written as JSON Lines
};

class CaptureHost : public ConsoleHost {
 public:
  explicit CaptureHost(CaptureOutputs outputs) : outputs_(outputs) {}

  bool WantsFrames() const override {
    return outputs_.frames != nullptr || outputs_.video != nullptr;
  }
  void OnFrame(const platform::Frame& frame) override;
  // The screen the program left: the last PNG, and held for one frame period in the video.
  void OnFinalFrame(const platform::Frame& frame) override;
  void OnSpeaker(const platform::SpeakerEvent& event) override { speaker_.push_back(event); }
  void OnTrace(const platform::TraceEvent& event) override;

  const std::vector<platform::SpeakerEvent>& speaker() const { return speaker_; }
  // Emulated time of the program's end (its exit event).
  std::int64_t end_ns() const { return end_ns_; }
  // How many frames were displayed (in the span recorded).
  std::int64_t frames() const { return frames_; }

 private:
  CaptureOutputs outputs_;
  std::vector<platform::SpeakerEvent> speaker_;
  std::int64_t end_ns_ = 0;
  std::int64_t first_frame_ = 0;  // the number of the first frame recorded
  std::int64_t frames_ = 0;
  std::string line_;
};

}  // namespace host
