// Runs the real intro on a fresh machine in a scratch directory and keeps what a person would
// have seen of it: the terminal's text, standard output, the exit status and the trace.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "intro/intro.h"
#include "support/scratch_dir.h"
#include "platform/machine.h"

namespace intro::testing {

struct TraceRecorder : platform::Host {
  bool WantsFrames() const override { return false; }
  void OnConsoleText(std::string_view text) override { console += text; }
  void OnStandardOutput(char c) override { stdout_bytes += c; }
  void OnTrace(const platform::TraceEvent& e) override {
    events.push_back(e);
    if (e.kind == platform::TraceKind::kMode) modes.push_back(e.mode);
    events.back().text = {};  // the text is only valid during the call
    if (e.kind == platform::TraceKind::kOpen) opened.emplace_back(e.text);
  }
  int Count(platform::TraceKind kind) const {
    int n = 0;
    for (const auto& e : events) n += e.kind == kind;
    return n;
  }
  std::string console, stdout_bytes;
  std::vector<platform::TraceEvent> events;
  std::vector<int> modes;
  std::vector<std::string> opened;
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
  platform::InstantPacer pacer;
  platform::Machine machine(config, result.host, pacer);
  ResetIntroState();
  result.status = machine.Run(&RunIntro);
  return result;
}

}  // namespace intro::testing
