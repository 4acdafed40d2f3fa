// A fresh machine bound to the test's thread, with a host that keeps what it is handed.
#pragma once

#include <string>
#include <vector>

#include "platform/machine.h"

namespace platform::testing {

class RecordingHost : public Host {
 public:
  void OnFrame(const Frame& frame) override { frames.push_back(frame.time_ns); }
  void OnSpeaker(const SpeakerEvent& event) override { speaker.push_back(event); }
  void OnConsoleText(std::string_view text) override { console += text; }
  void OnStandardOutput(char c) override { stdout_bytes += c; }
  void OnTrace(const TraceEvent& event) override { trace.push_back(event.kind); }

  std::vector<std::int64_t> frames;
  std::vector<SpeakerEvent> speaker;
  std::string console;
  std::string stdout_bytes;
  std::vector<TraceKind> trace;
};

struct TestMachine {
  explicit TestMachine(MachineConfig config = {})
      : machine(config, host, pacer), binding(machine) {}
  RecordingHost host;
  InstantPacer pacer;
  Machine machine;
  Machine::Binding binding;
};

// Runs `body` as a program and returns its exit status.
inline int ExitStatusOf(void (*body)()) {
  try {
    body();
  } catch (const ProcessExit& end) {
    return end.status;
  }
  return -1;
}

}  // namespace platform::testing
