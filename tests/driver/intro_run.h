// Runs the real intro on a fresh machine in a scratch directory and keeps what a person would
// have seen of it: the terminal's text, standard output, the exit status and the trace
// (support/recording_host.h).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/common/run_intro.h"
#include "intro/intro.h"
#include "platform/machine.h"
#include "support/recording_host.h"
#include "support/scratch_dir.h"

namespace intro::testing {

// The trace and the text of a run; no frames are built.
struct TraceRecorder : vorintro_testing::RecordingHost {
  TraceRecorder() : RecordingHost(/*keep_frames=*/false) {}
};

using vorintro_testing::ScratchDir;

// A data file of `bytes` bytes: 199 x 48 records of a plain colour each.
inline void WriteDataFile(const std::filesystem::path& path, std::size_t bytes) {
  std::string data(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) {
    std::size_t at = i % FrameRecordSize;
    data[i] = at == 0   ? char(199)
              : at == 2 ? char(48)
              : at < 4  ? char(0)
                        : char(i / FrameRecordSize);
  }
  std::ofstream(path, std::ios::binary) << data;
}

struct RunResult {
  int status;
  TraceRecorder host;
};

inline RunResult RunIntroOnce(platform::MachineConfig config = {}) {
  RunResult result{0, {}};
  result.status = result.host.PlayIntro(config);
  return result;
}

}  // namespace intro::testing
