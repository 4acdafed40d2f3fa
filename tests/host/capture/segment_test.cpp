// vorintro-capture --from/--to: a segment of a run is the full run's frames of those moments,
// byte for byte and under the same numbers, with the sound and the trace of that span; a span
// that cannot be is one line and status 64, with nothing written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using vorintro_testing::Lines;
using vorintro_testing::ReadText;

struct Outcome {
  int status = -1;
  std::string err;
};

Outcome Capture(const fs::path& dir, std::vector<std::string> args) {
  args.insert(args.end(), {"--dir", fs::path(VORINTRO_DATA_FILE).parent_path().string(),
                           "--start-time", "12:00:00", "--quiet"});
  vorintro_testing::ChildProcess tool(VORINTRO_CAPTURE, dir.string(), {}, std::nullopt, args);
  Outcome run;
  run.status = tool.Wait(std::chrono::minutes(2)).value_or(-1);
  run.err = tool.standard_error();
  return run;
}

// The emulated time of a trace line ({"t":12.345,...}).
double TimeOf(const std::string& line) {
  return std::stod(line.substr(line.find(':') + 1));
}

std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = ReadText(entry.path());
  return files;
}

class SegmentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    full_ = new vorintro_testing::ScratchFolder("segment-full");
    Outcome run = Capture(full_->path(), {"--frames", "frames", "--trace", "trace.jsonl"});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  static void TearDownTestSuite() {
    delete full_;
    full_ = nullptr;
  }
  static vorintro_testing::ScratchFolder* full_;
  vorintro_testing::ScratchFolder dir_{"segment"};
};
vorintro_testing::ScratchFolder* SegmentTest::full_ = nullptr;

TEST_F(SegmentTest, ASpanIsTheFullRunsFramesSoundAndTraceOfThoseMoments) {
  Outcome run = Capture(dir_.path(), {"--from", "10", "--to", "12", "--frames", "frames", "--wav",
                                      "span.wav", "--trace", "trace.jsonl"});
  ASSERT_EQ(run.status, 0) << run.err;

  std::vector<std::string> full_trace = Lines(ReadText(full_->path() / "trace.jsonl"));
  std::vector<std::string> span_trace;
  for (const std::string& line : full_trace) {
    double t = TimeOf(line);
    if (t >= 10.0 && t < 12.0) span_trace.push_back(line);
  }
  EXPECT_EQ(Lines(ReadText(dir_.path() / "trace.jsonl")), span_trace);

  std::map<std::string, std::string> full = Files(full_->path() / "frames");
  std::map<std::string, std::string> span = Files(dir_.path() / "frames");
  std::size_t frames_in_span = 0;
  for (const std::string& line : span_trace) frames_in_span += line.find("\"frame\"") != line.npos;
  EXPECT_EQ(span.size(), frames_in_span);
  EXPECT_GT(span.size(), 130u);  // two seconds at 70 Hz
  for (const auto& [name, bytes] : span) {
    ASSERT_TRUE(full.contains(name)) << name;
    EXPECT_TRUE(full[name] == bytes) << name << " differs from the full run's";
  }
  EXPECT_EQ(span.begin()->first, "000701.png");  // the first frame at or after 10 s

  // Two seconds of 16-bit samples at 48 kHz behind the 44-byte header.
  EXPECT_EQ(fs::file_size(dir_.path() / "span.wav"), 44u + 2u * 96'000u);
}

// A span the program ends in ends with its end: its last screen and its exit status.
TEST_F(SegmentTest, ASpanThatHoldsTheEndEndsWithTheProgram) {
  Outcome run = Capture(dir_.path(), {"--from", "19", "--break-at", "11.2", "--frames", "frames"});
  EXPECT_EQ(run.status, 255) << run.err;
  std::map<std::string, std::string> span = Files(dir_.path() / "frames");
  ASSERT_FALSE(span.empty());
  // The last frame is the screen the program left: one past the full run's last retrace.
  std::map<std::string, std::string> full = Files(full_->path() / "frames");
  EXPECT_EQ(span.rbegin()->first, full.rbegin()->first);
}

TEST_F(SegmentTest, ABadSpanIsOneLineAnd64) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--from", "12", "--to", "10"}, "--to must come after --from"},
      {{"--from", "5", "--to", "5"}, "--to must come after --from"},
      {{"--to", "0"}, "--to must come after 0"},
      {{"--from", "30"}, "--from 30.00: the run ends at 20.03 s"},
      {{"--from", "-1"}, "--from"},
      {{"--to", "nan"}, "--to"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--frames", "frames", "--wav", "span.wav"});
    Outcome run = Capture(dir_.path(), args);
    EXPECT_EQ(run.status, 64) << c.says;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir_.path() / "span.wav")) << c.says;
    EXPECT_TRUE(!fs::exists(dir_.path() / "frames") || fs::is_empty(dir_.path() / "frames"));
  }
}

}  // namespace
