// Runs the real intro on a fresh machine, in a scratch directory holding a data file, and keeps
// what a person would have seen and heard: every displayed frame (its pixels or text cells and
// its DAC) and the platform's trace.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "intro/intro.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "support/recording_host.h"
#include "support/scratch_dir.h"

namespace intro::testing {

using vorintro_testing::RecordedFrame;
using Recorder = vorintro_testing::RecordingHost;

using vorintro_testing::ScratchDir;

struct Recording {
  int status = -1;
  Recorder host;
  // The mode-13h framebuffer at the end: the switch back to text mode leaves it as it was.
  std::vector<std::uint8_t> last_graphics;
};

// Plays the intro with `data_file` (its bytes) as DAZAREVI.DAT.
inline std::unique_ptr<Recording> RecordIntro(const std::string& data_file) {
  ScratchDir dir;
  std::ofstream(dir.path() / StarFrameFile, std::ios::binary) << data_file;
  auto recording = std::make_unique<Recording>();
  recording->status = recording->host.PlayIntro({}, [&](platform::Machine& machine) {
    recording->last_graphics.assign(machine.graphics_memory(),
                                    machine.graphics_memory() + platform::kGraphicsBytes);
  });
  return recording;
}

// A data file whose frame record f (1-41) is width x height pixels of `colour(f)`; the bytes
// after the pixels hold 0xFF, which must never reach the screen.
inline std::string UniformFrames(int width, int height, int (*colour)(int f)) {
  std::string file;
  for (int f = 1; f <= FrameCount; ++f) {
    std::string record(FrameRecordSize, '\xFF');
    record[0] = static_cast<char>(width & 0xFF);
    record[1] = static_cast<char>(width >> 8);
    record[2] = static_cast<char>(height & 0xFF);
    record[3] = static_cast<char>(height >> 8);
    std::fill_n(record.begin() + 4, width * height, static_cast<char>(colour(f)));
    file += record;
  }
  return file;
}

}  // namespace intro::testing

namespace intro::testing {

// The frames of each scene, as [begin, end) indices into Recorder::frames.
struct Scenes {
  std::size_t credits_begin = 0, credits_end = 0;  // text frames before the first mode 13h frame
  std::size_t starfield_end = 0;  // mode 13h frames up to the last one of the black palette
  std::size_t logo_end = 0;       // then the logo's, up to the switch back to text
};

inline bool DacIsBlack(const RecordedFrame& frame) {
  return std::all_of(frame.dac.begin(), frame.dac.end(), [](std::uint8_t v) { return v == 0; });
}

inline Scenes SplitScenes(const std::vector<RecordedFrame>& frames) {
  Scenes s;
  std::size_t i = 0;
  while (i < frames.size() && frames[i].mode != platform::kModeText) ++i;
  s.credits_begin = i;
  while (i < frames.size() && frames[i].mode == platform::kModeText) ++i;
  s.credits_end = i;
  // The starfield ends black; the logo scene's first frame shows the ramp again.
  while (i < frames.size() && !DacIsBlack(frames[i])) ++i;
  while (i < frames.size() && frames[i].mode == platform::kModeGraphics && DacIsBlack(frames[i]))
    ++i;
  s.starfield_end = i;
  while (i < frames.size() && frames[i].mode == platform::kModeGraphics) ++i;
  s.logo_end = i;
  return s;
}

// Animation frame f of the shared run's data file: 150 x 40 pixels of colour 200 + f, smaller
// than the logo, so that the logo's edges stay on the screen around it.
inline constexpr int kTestFrameWidth = 150;
inline constexpr int kTestFrameHeight = 40;
inline int TestFrameColour(int f) {
  return 200 + f;
}

// One run of the intro with that data file, shared by the tests that only look at it.
inline const Recording& TheIntro() {
  static const std::unique_ptr<Recording> recording =
      RecordIntro(UniformFrames(kTestFrameWidth, kTestFrameHeight, &TestFrameColour));
  return *recording;
}

// The BIOS tick (since the run's start at midnight) in which `ns` falls.
inline std::int64_t TickOf(std::int64_t ns) {
  return platform::TicksAt(ns);
}

}  // namespace intro::testing
