// vorintro-capture as a person runs it: the built tool in a scratch folder with the generated
// data file, its exit status, its standard output and error, and the files it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "host/capture/png_writer.h"
#include "host/common/crt_look.h"
#include "host/common/font_file.h"
#include "host/common/render.h"
#include "support/child_process.h"
#include "support/recording_host.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out, err;
};

using vorintro_testing::Lines;
using vorintro_testing::ReadText;

// A scratch folder holding a copy of the data file (or a part of it).
class Scratch : public vorintro_testing::ScratchFolder {
 public:
  Scratch() : ScratchFolder("capture-test") {}
  void CopyDataFile(std::size_t bytes = SIZE_MAX) {
    std::string data = ReadText(VORINTRO_DATA_FILE);
    ASSERT_EQ(data.size(), 391'796u) << "the build's " << VORINTRO_DATA_FILE;
    std::ofstream(path_ / "DAZAREVI.DAT", std::ios::binary)
        << data.substr(0, std::min(bytes, data.size()));
  }
  // Every file below the folder except the data file, by relative name.
  std::vector<std::string> Outputs() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(path_)) {
      std::string name = fs::relative(entry.path(), path_).string();
      if (name != "DAZAREVI.DAT") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Runs the tool in `dir` in a session of its own (no controlling terminal, so the console's
// text goes to standard error), with `env` added to the environment.
Result RunTool(const Scratch& dir, std::vector<std::string> args,
               const std::vector<std::string>& env = {}) {
  args.push_back("--quiet");
  vorintro_testing::FinishedRun run =
      vorintro_testing::RunToEnd(VORINTRO_CAPTURE, dir.path().string(), args, env);
  return {run.status, std::move(run.out), std::move(run.err)};
}

// The value of "key" in a trace line: a number or literal, or a string without its quotes
// (the tests look only at strings without escapes).
std::string Field(const std::string& line, const std::string& key) {
  std::string tag = "\"" + key + "\":";
  std::size_t at = line.find(tag);
  if (at == std::string::npos) return "";
  at += tag.size();
  if (line[at] == '"') {
    std::size_t end = line.find('"', at + 1);
    return line.substr(at + 1, end - at - 1);
  }
  std::size_t end = line.find_first_of(",}", at);
  return line.substr(at, end - at);
}

std::vector<std::string> Events(const std::vector<std::string>& trace, const std::string& ev) {
  std::vector<std::string> found;
  for (const std::string& line : trace) {
    if (Field(line, "ev") == ev) found.push_back(line);
  }
  return found;
}

// Width, height and colour type of a PNG file, from its IHDR.
struct PngHeader {
  std::uint32_t width = 0, height = 0;
  int colour_type = -1;
};
PngHeader ReadPngHeader(const fs::path& path) {
  std::string png = ReadText(path);
  PngHeader h;
  if (png.size() < 33 || png.substr(12, 4) != "IHDR") return h;
  auto be32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(png[at])) << 24 |
           std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(png[at + 2])) << 8 | std::uint8_t(png[at + 3]);
  };
  h.width = be32(16);
  h.height = be32(20);
  h.colour_type = std::uint8_t(png[25]);
  return h;
}

TEST(CaptureTool, CompleteRunTraceAndFrames) {
  Scratch dir;
  dir.CopyDataFile();
  Result run =
      RunTool(dir, {"--trace", "trace.jsonl", "--frames", "frames", "--start-time", "10:20:30.40"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  std::vector<std::string> trace = Lines(ReadText(dir / "trace.jsonl"));
  ASSERT_FALSE(trace.empty());

  EXPECT_EQ(Field(trace.front(), "ev"), "start");
  EXPECT_EQ(Field(trace.front(), "time_of_day"), "10:20:30.40");
  EXPECT_EQ(Field(trace.back(), "ev"), "exit");
  EXPECT_EQ(Field(trace.back(), "status"), "0");
  std::vector<std::string> modes;
  for (const std::string& line : Events(trace, "mode")) modes.push_back(Field(line, "mode"));
  EXPECT_EQ(modes, (std::vector<std::string>{"3", "19", "3"}));

  // Every line a JSON object with a time, in order.
  double last = 0;
  for (const std::string& line : trace) {
    ASSERT_TRUE(line.starts_with("{\"t\":") && line.ends_with("}")) << line;
    double t = std::stod(Field(line, "t"));
    ASSERT_GE(t, last) << line;
    last = t;
  }

  // One PNG per frame line, numbered as the trace numbers them, sized by the frame's mode.
  std::vector<std::string> frames = Events(trace, "frame");
  ASSERT_GT(frames.size(), 1000u);
  for (std::size_t i = 0; i < frames.size(); i += 97) {
    const std::string& line = frames[i];
    std::int64_t n = std::stoll(Field(line, "n"));
    EXPECT_EQ(n, static_cast<std::int64_t>(i + 1));
    PngHeader h = ReadPngHeader(host::FrameFileName((dir / "frames").string(), n));
    bool text = Field(line, "mode") == "3";
    EXPECT_EQ(h.width, text ? 720u : 320u) << line;
    EXPECT_EQ(h.height, text ? 400u : 200u) << line;
    EXPECT_EQ(h.colour_type, 3) << "indexed";
  }
  // And one more: the screen the program left.
  EXPECT_TRUE(fs::exists(host::FrameFileName((dir / "frames").string(), frames.size() + 1)));
  EXPECT_FALSE(fs::exists(host::FrameFileName((dir / "frames").string(), frames.size() + 2)));
  for (const std::string& name : dir.Outputs()) {
    EXPECT_EQ(name.find(".part"), std::string::npos) << name;
  }
}

TEST(CaptureTool, SameStartTimeSameBytes) {
  std::map<std::string, std::string> first;
  for (int pass = 0; pass < 2; ++pass) {
    Scratch dir;
    dir.CopyDataFile();
    Result run = RunTool(
        dir, {"--trace", "t.jsonl", "--wav", "s.wav", "--frames", "f", "--start-time", "23:59:58"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names = dir.Outputs();
    ASSERT_GT(names.size(), 1000u);
    for (const std::string& name : names) {
      if (fs::is_directory(dir / name)) continue;
      std::string bytes = ReadText(dir / name);
      if (pass == 0) {
        first[name] = bytes;
      } else {
        ASSERT_TRUE(first.count(name)) << name;
        ASSERT_EQ(first[name], bytes) << name;
      }
    }
    if (pass == 1) {
      EXPECT_EQ(first.size() + 1, names.size());  // + the folder
    }
  }
}

TEST(CaptureTool, RealTimeAgreesWithInstant) {
  std::string traces[2];
  for (int pass = 0; pass < 2; ++pass) {
    Scratch dir;
    dir.CopyDataFile();
    std::vector<std::string> args = {"--trace",  "t.jsonl",        "--start-time",
                                     "08:00:00", "--terminate-at", "0.6"};
    if (pass == 1) args.push_back("--realtime");
    Result run = RunTool(dir, args);
    EXPECT_EQ(run.status, 255) << run.err;
    traces[pass] = ReadText(dir / "t.jsonl");
  }
  EXPECT_EQ(traces[0], traces[1]);
  std::vector<std::string> lines = Lines(traces[0]);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(Field(lines[lines.size() - 2], "ev"), "terminate");
  EXPECT_EQ(Field(lines.back(), "status"), "255");
}

// The speaker's tones in the WAV file: each buzz of the credits at the frequency the trace
// names, measured from the spacing of rising zero crossings.
TEST(CaptureTool, WavCarriesTheTracedTones) {
  Scratch dir;
  dir.CopyDataFile();
  Result run = RunTool(dir, {"--trace", "t.jsonl", "--wav", "s.wav", "--start-time", "12:00:00"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string wav = ReadText(dir / "s.wav");
  ASSERT_GT(wav.size(), 44u);
  std::vector<std::int16_t> samples((wav.size() - 44) / 2);
  std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
  std::vector<std::string> trace = Lines(ReadText(dir / "t.jsonl"));
  double end_s = std::stod(Field(trace.back(), "t"));
  EXPECT_NEAR(static_cast<double>(samples.size()) / 48000.0, end_s, 1.0 / 48000);

  int checked = 0;
  for (std::size_t i = 0; i + 1 < trace.size(); ++i) {
    if (Field(trace[i], "ev") != "tone") continue;
    double hz = std::stod(Field(trace[i], "hz"));
    double from = std::stod(Field(trace[i], "t"));
    std::size_t j = i + 1;
    while (j < trace.size() && Field(trace[j], "ev") != "tone_off") ++j;
    ASSERT_LT(j, trace.size());
    double to = std::stod(Field(trace[j], "t"));
    // A half-period edge crosses zero from full level to full level; the start and the stop
    // step from and to zero (their band-limited ripple may cross it, but not from full level).
    std::vector<double> crossings;
    for (auto k = static_cast<std::size_t>(from * 48000) + 2;
         static_cast<double>(k + 1) < to * 48000; ++k) {
      bool crosses = (samples[k - 1] < 0) != (samples[k] < 0);
      bool full = std::abs(samples[k - 2]) > 4000 && std::abs(samples[k + 1]) > 4000 &&
                  (samples[k - 2] < 0) != (samples[k + 1] < 0);
      if (crosses && full) {
        crossings.push_back(static_cast<double>(k - 1) +
                            double(samples[k - 1]) / (samples[k - 1] - samples[k]));
      }
    }
    ASSERT_GE(crossings.size(), 2u) << "tone at " << from;
    double half_period =
        (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
    EXPECT_NEAR(48000.0 / (2 * half_period), hz, 0.2) << "tone at " << from;
    // The first edge, half a period after the start.
    EXPECT_NEAR(crossings.front() / 48000.0 - from, 0.5 / hz, 0.1 / 48000) << "tone at " << from;
    ++checked;
    // Silence after each tone, before the next.
    auto after = static_cast<std::size_t>(to * 48000) + 48;
    if (after < samples.size()) {
      EXPECT_EQ(samples[after], 0) << "after the tone at " << from;
    }
  }
  EXPECT_EQ(checked, 76) << "the credits' characters";
}

// The intro's own failures come through as they are: status, report on standard output, the
// console's message elsewhere.
TEST(CaptureTool, IntroErrorPaths) {
  {
    Scratch dir;
    Result run = RunTool(dir, {"--dir", ".", "--trace", "t.jsonl"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("DAZAREVI.DAT"), std::string::npos) << run.err;
  }
  {
    Scratch dir;
    dir.CopyDataFile(391'796 - 1);
    Result run = RunTool(dir, {});
    EXPECT_EQ(run.status, 100);
    EXPECT_TRUE(std::regex_match(
        run.out, std::regex("Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r?\n")))
        << run.out;
  }
  {
    Scratch dir;
    dir.CopyDataFile();
    Result run = RunTool(dir, {"--memory", "100000"});
    EXPECT_EQ(run.status, 203);
    EXPECT_TRUE(std::regex_match(
        run.out, std::regex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r?\n")))
        << run.out;
  }
  {
    Scratch dir;
    dir.CopyDataFile();
    Result run = RunTool(dir, {"--break-at", "1.0", "--trace", "t.jsonl"});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(ReadText(dir / "t.jsonl").find("\"ev\":\"break\""), std::string::npos);
  }
}

// Failures of the tool: one line on standard error, status 64, and nothing left behind under a
// finished name (nor a temporary one).
TEST(CaptureTool, ToolErrorsAreOneLineAndStatus64) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"unknown option", {"--colour"}, {}},
      {"bad start time", {"--start-time", "25:00:00", "--trace", "t.jsonl"}, {}},
      {"negative break", {"--break-at", "-1"}, {}},
      {"memory beyond 640 KiB", {"--memory", "1000000"}, {}},
      {"video of unknown kind", {"--video", "v.avi"}, {}},
      {"unknown look", {"--look", "soft", "--video", "v.mp4"}, {}},
      {"the CRT look for a GIF", {"--look", "crt", "--video", "v.gif"}, {}},
      {"the CRT look without a video", {"--look", "crt", "--frames", "f"}, {}},
      {"no ffmpeg on PATH", {"--video", "v.mp4", "--trace", "t.jsonl"}, {"PATH=/nonexistent"}},
      {"unwritable trace", {"--trace", "no/such/folder/t.jsonl"}, {}},
      {"frames under a file", {"--frames", "DAZAREVI.DAT/frames"}, {}},
      {"no usable font", {"--frames", "f", "--wav", "s.wav"}, {"VORINTRO_FONT=/nonexistent.psf"}},
  };
  for (const Case& c : cases) {
    Scratch dir;
    dir.CopyDataFile();
    Result run = RunTool(dir, c.args, c.env);
    EXPECT_EQ(run.status, 64) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
    EXPECT_TRUE(run.err.starts_with("vorintro-capture: ")) << c.what << ": " << run.err;
    EXPECT_EQ(dir.Outputs(), std::vector<std::string>{}) << c.what;
  }
}

TEST(CaptureTool, HelpAndVersion) {
  Scratch dir;
  Result help = RunTool(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--frames", "--wav", "--video", "--look", "--trace", "--start-time",
                             "--memory", "--break-at", "--terminate-at", "--realtime", "--quiet"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  // Its sections, wrapped between words to 80 columns (no terminal here).
  for (const char* part : {"Data file:", "../share/vorintro", "Exit status:"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  for (std::size_t at = 0, end; (end = help.out.find('\n', at)) != std::string::npos;
       at = end + 1) {
    EXPECT_LE(end - at, 80u) << help.out.substr(at, end - at);
  }
  Result version = RunTool(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("vorintro-capture"), std::string::npos);
}

// A short video: a picture stream at 4:3 and the VGA's rate, and the sound beside it. (MP4:
// Matroska keeps times in milliseconds only.)
TEST(CaptureTool, ShortVideoWithSound) {
  Scratch dir;
  dir.CopyDataFile();
  Result run =
      RunTool(dir, {"--video", "v.mp4", "--terminate-at", "1.5", "--start-time", "12:00:00"});
  if (run.status == 64 && run.err.find("ffmpeg") != std::string::npos) GTEST_SKIP() << run.err;
  ASSERT_EQ(run.status, 255) << run.err;
  EXPECT_EQ(dir.Outputs(), std::vector<std::string>{"v.mp4"});
  std::string probe =
      "ffprobe -v error -show_entries stream=codec_type,width,height,"
      "display_aspect_ratio,r_frame_rate,sample_rate -of compact '" +
      (dir / "v.mp4").string() + "' > '" + (dir / "probe.txt").string() + "'";
  ASSERT_EQ(std::system(probe.c_str()), 0);
  std::string streams = ReadText(dir / "probe.txt");
  EXPECT_NE(streams.find("codec_type=video|width=960|height=720|display_aspect_ratio=4:3|"
                         "r_frame_rate=125875/1796"),
            std::string::npos)
      << streams;
  EXPECT_NE(streams.find("codec_type=audio|sample_rate=48000"), std::string::npos) << streams;
}

// The screen the program left, as a recording of the same run has it.
class LastScreen final : public vorintro_testing::RecordingHost {
 public:
  LastScreen() : RecordingHost(false) {}
  bool WantsFrames() const override { return true; }
  void OnFinalFrame(const platform::Frame& frame) override { last.Assign(frame); }
  host::FrameCopy last;
};

// The peak signal-to-noise ratio of two pictures' luma (BT.709), in dB.
double LumaPsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
    double ya = 0.2126 * a[i] + 0.7152 * a[i + 1] + 0.0722 * a[i + 2];
    double yb = 0.2126 * b[i] + 0.7152 * b[i + 1] + 0.0722 * b[i + 2];
    sum += (ya - yb) * (ya - yb);
  }
  double mse = sum / static_cast<double>(a.size() / 3);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// With the CRT look, the video's pictures are the look's reference at the video's size (after
// H.264 and its 4:2:0 colours); without it, the sharp area-scaled picture, which is far from it.
TEST(CaptureTool, TheCrtLooksVideoIsItsReferencePicture) {
  constexpr double kEnd = 1.5;  // the credits typing
  Scratch dir;
  dir.CopyDataFile();
  for (const char* look : {"crt", "sharp"}) {
    std::string name = std::string(look) + ".mp4";
    Result run = RunTool(dir, {"--video", name, "--look", look, "--terminate-at", "1.5",
                               "--start-time", "12:00:00"});
    if (run.status == 64 && run.err.find("ffmpeg") != std::string::npos) GTEST_SKIP() << run.err;
    ASSERT_EQ(run.status, 255) << run.err;
  }
  LastScreen reference;
  platform::MachineConfig config;
  config.start_time_of_day_ns = 12LL * 3600 * 1'000'000'000;
  config.terminate_at_ns = static_cast<std::int64_t>(kEnd * 1e9);
  config.dos_directory = dir.path().string();
  ASSERT_EQ(reference.PlayIntro(config), 255);
  ASSERT_FALSE(reference.last.empty());
  std::string error;
  std::optional<host::Font> font = host::FindTextFont(&error);
  ASSERT_TRUE(font) << error;
  platform::Frame frame = reference.last.view();
  host::IndexedImage image;
  host::RenderIndices(frame, *font, image);
  host::CrtLook crt(image.width, image.height, host::BeamLinesPerRow(frame.mode), 960, 720);
  std::vector<std::uint8_t> expected(960 * 720 * 3);
  crt.Render(image.pixels, frame.dac, expected.data());

  std::map<std::string, double> psnr;
  for (const char* look : {"crt", "sharp"}) {
    // The video's last picture, which shows the screen the program left.
    std::string decode =
        "ffmpeg -v error -sseof -0.1 -i '" + (dir / (std::string(look) + ".mp4")).string() +
        "' -update 1 -f rawvideo -pix_fmt rgb24 -y '" + (dir / "last.rgb").string() + "'";
    ASSERT_EQ(std::system(decode.c_str()), 0) << decode;
    std::string bytes = ReadText(dir / "last.rgb");
    ASSERT_GE(bytes.size(), expected.size()) << look;
    psnr[look] =
        LumaPsnr(std::vector<std::uint8_t>(
                     bytes.end() - static_cast<std::ptrdiff_t>(expected.size()), bytes.end()),
                 expected);
  }
  EXPECT_GE(psnr["crt"], 35.0);
  EXPECT_LT(psnr["sharp"], psnr["crt"] - 3.0);
}

}  // namespace
