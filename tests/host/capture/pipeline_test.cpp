// The recorder's presenter on a real machine, driven by a small program of its own: what it
// hands to the PNG sequence, the sound and the trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "host/capture/capture_host.h"
#include "host/capture/png_writer.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "support/scratch_dir.h"

namespace host {
namespace {

using namespace platform;

void SetMode(int mode) {
  Registers regs;
  regs.ax = static_cast<std::uint16_t>(mode);
  Intr(0x10, regs);
}

void WaitRetraces(int n) {
  for (int i = 0; i < n; ++i) {
    while ((PortIn(0x3DA) & 0x08) == 0) {
    }
    while ((PortIn(0x3DA) & 0x08) != 0) {
    }
  }
}

// Text with a buzz, ten frames; mode 13h with one white pixel, ten frames.
void SmallProgram() {
  SetMode(kModeText);
  GotoXY(1, 1);
  TextColor(10);
  WriteChar('H');
  WriteChar(static_cast<char>(0xC4));
  Sound(100);
  CountedLoop(5000);
  NoSound();
  WaitRetraces(10);
  SetMode(kModeGraphics);
  Ptr(kSegGraphics, 0)[100 * 320 + 160] = 15;
  WaitRetraces(10);
  Halt(0);
}

class Pipeline : public ::testing::Test {
 protected:
  vorintro_testing::ScratchFolder scratch_{"pipeline-test"};
  std::string folder_ = scratch_.path().string();
};

TEST_F(Pipeline, FramesSoundAndTraceAgree) {
  Font font;
  font.SetGlyphRow('H', 0, 0xFF);
  FrameSequenceWriter frames(folder_, font, 2);
  std::string error;
  std::optional<OutputPlace> trace_place = ResolveOutput(folder_ + "/trace.jsonl", &error);
  ASSERT_TRUE(trace_place) << error;
  OutputFile trace;
  ASSERT_TRUE(trace.Open(*trace_place, &error)) << error;
  CaptureHost presenter({&frames, nullptr, &trace});
  InstantPacer pacer;
  Machine machine(MachineConfig{}, presenter, pacer);
  EXPECT_EQ(machine.Run(&SmallProgram), 0);
  ASSERT_TRUE(frames.Finish(&error)) << error;
  ASSERT_TRUE(trace.Commit(&error)) << error;

  // The trace: a frame line per PNG but the last, which is the screen the program left; times
  // in order, the exit's time the host's end.
  std::ifstream in(folder_ + "/trace.jsonl");
  std::string text(std::istreambuf_iterator<char>(in), {});
  std::size_t frame_lines = 0;
  for (std::size_t at = 0; (at = text.find("\"ev\":\"frame\"", at)) != std::string::npos; ++at) {
    ++frame_lines;
  }
  EXPECT_GE(frame_lines, 20u);
  EXPECT_EQ(frame_lines + 1, static_cast<std::size_t>(frames.last_frame()));
  for (std::int64_t n = 1; n <= frames.last_frame(); ++n) {
    EXPECT_TRUE(std::filesystem::exists(FrameFileName(folder_, n))) << n;
  }
  EXPECT_FALSE(std::filesystem::exists(FrameFileName(folder_, frames.last_frame() + 1)));
  EXPECT_NE(text.find(R"("ev":"exit","status":0)"), std::string::npos);
  EXPECT_GT(presenter.end_ns(), 0);

  // The speaker: one tone of 100 Hz for 5000 loop passes.
  ASSERT_EQ(presenter.speaker().size(), 2u);
  EXPECT_EQ(presenter.speaker()[0].hz, 100);
  EXPECT_EQ(presenter.speaker()[1].hz, 0);
  EXPECT_EQ(presenter.speaker()[1].time_ns - presenter.speaker()[0].time_ns,
            5000 * kDelayLoopPassNs);
}

}  // namespace
}  // namespace host
