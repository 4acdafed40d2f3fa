// The one recording host of the tests: a platform::Host that keeps what a person would have seen
// and heard of a run (the terminal's text, standard output, every displayed frame, the speaker's
// changes) and the platform's trace, and plays the intro on a fresh unpaced machine.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "intro/intro.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace vorintro_testing {

struct RecordedFrame {
  std::int64_t time_ns = 0;
  int mode = 0;
  // Mode 13h: 64,000 palette indices; text mode: 80 x 25 (character, attribute) pairs. Shared
  // with the previous frame when nothing changed, which keeps long holds cheap.
  std::shared_ptr<const std::vector<std::uint8_t>> screen;
  std::array<std::uint8_t, platform::kDacBytes> dac{};
  int cursor_row = 0;

  std::uint8_t Pixel(int x, int y) const { return (*screen)[y * platform::kGraphicsWidth + x]; }
  std::uint8_t Char(int column, int row) const {  // from 0
    return (*screen)[(row * platform::kTextColumns + column) * 2];
  }
  std::uint8_t Attr(int column, int row) const {
    return (*screen)[(row * platform::kTextColumns + column) * 2 + 1];
  }
};

class RecordingHost : public platform::Host {
 public:
  // Without `keep_frames` the machine builds no frames at all (WantsFrames), as for the null host.
  explicit RecordingHost(bool keep_frames = true) : keep_frames_(keep_frames) {}

  bool WantsFrames() const override { return keep_frames_; }
  void OnFrame(const platform::Frame& frame) override {
    RecordedFrame kept;
    kept.time_ns = frame.time_ns;
    kept.mode = frame.mode;
    const std::uint8_t* data = frame.pixels != nullptr ? frame.pixels : frame.cells;
    const std::size_t bytes = frame.pixels != nullptr
                                  ? std::size_t{platform::kGraphicsBytes}
                                  : std::size_t{platform::kTextColumns * platform::kTextRows * 2};
    std::vector<std::uint8_t> screen;
    if (data != nullptr) screen.assign(data, data + bytes);
    if (!frames.empty() && frames.back().mode == frame.mode && *frames.back().screen == screen) {
      kept.screen = frames.back().screen;
    } else {
      kept.screen = std::make_shared<const std::vector<std::uint8_t>>(std::move(screen));
    }
    if (frame.dac != nullptr)
      std::copy(frame.dac, frame.dac + platform::kDacBytes, kept.dac.begin());
    kept.cursor_row = frame.cursor_row;
    frames.push_back(std::move(kept));
  }
  void OnSpeaker(const platform::SpeakerEvent& event) override { speaker.push_back(event); }
  void OnConsoleText(std::string_view text) override { console += text; }
  void OnStandardOutput(char c) override { stdout_bytes += c; }
  void OnTrace(const platform::TraceEvent& e) override {
    events.push_back(e);
    events.back().text = {};  // the text is only valid during the call
    if (e.kind == platform::TraceKind::kMode) modes.push_back(e.mode);
    if (e.kind == platform::TraceKind::kOpen) opened.emplace_back(e.text);
  }

  // The kinds of the trace's events, in order.
  std::vector<platform::TraceKind> Kinds() const {
    std::vector<platform::TraceKind> kinds;
    for (const auto& e : events) kinds.push_back(e.kind);
    return kinds;
  }
  int Count(platform::TraceKind kind) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [kind](const auto& e) { return e.kind == kind; }));
  }

  // Plays the intro (intro::RunIntro) on a fresh machine with this host, unpaced; `after` sees the
  // machine once the intro has ended. Returns the exit status.
  int PlayIntro(const platform::MachineConfig& config = {},
                const std::function<void(platform::Machine&)>& after = {}) {
    platform::InstantPacer pacer;
    platform::Machine machine(config, *this, pacer);
    int status = machine.Run(&intro::RunIntro);
    if (after) after(machine);
    return status;
  }

  std::string console, stdout_bytes;
  std::vector<RecordedFrame> frames;
  std::vector<platform::SpeakerEvent> speaker;
  std::vector<platform::TraceEvent> events;
  std::vector<int> modes;
  std::vector<std::string> opened;

 private:
  bool keep_frames_;
};

}  // namespace vorintro_testing
