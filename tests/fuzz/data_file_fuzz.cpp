// The data file from end to end: a whole run of the intro, headless and unpaced, on a
// DAZAREVI.DAT holding the input, with every displayed frame rendered and encoded as the
// recorder's frame sequence does it. What must hold for any contents: the run ends with status
// 0 when the file holds the 41 records, and with error 100 when it is shorter; nothing is read
// or written out of bounds (the sanitizers watch).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/common/font.h"
#include "host/common/png_encoder.h"
#include "host/common/render.h"
#include "intro/intro.h"
#include "platform/machine.h"

namespace {

constexpr std::size_t kDataFileBytes = 41 * 9'556;

// Renders and encodes each new picture, as FrameSequenceWriter's workers do, from the first
// mode-13h frame on: the credits' text frames before it are the same for every data file, and
// rendering them would take most of each run.
class RenderingHost : public platform::Host {
 public:
  bool WantsFrames() const override { return true; }
  void OnFrame(const platform::Frame& frame) override {
    graphics_seen_ = graphics_seen_ || frame.mode == platform::kModeGraphics;
    if (!graphics_seen_) return;
    if (shown_ && host::FramesLookAlike(last_.view(), frame)) return;
    last_.Assign(frame);
    shown_ = true;
    host::RenderIndices(frame, font_, image_);
    std::string error;
    if (!host::EncodeIndexedPng(image_, frame.dac, png_, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
  }

 private:
  host::Font font_;  // blank glyphs: the text path is drawn all the same
  host::FrameCopy last_;
  bool graphics_seen_ = false;
  bool shown_ = false;
  host::IndexedImage image_;
  std::vector<std::uint8_t> png_;
};

// A scratch folder of its own, the current directory while it lives (libFuzzer reads and writes
// its corpus by relative names between the runs).
class InScratchFolder {
 public:
  InScratchFolder() : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    static const std::string folder = [] {
      char name[] = "/tmp/vorintro-fuzz-XXXXXX";
      if (::mkdtemp(name) == nullptr) std::abort();
      return std::string(name);
    }();
    if (previous_ < 0 || ::chdir(folder.c_str()) != 0) std::abort();
  }
  ~InScratchFolder() {
    if (::fchdir(previous_) != 0) std::abort();
    ::close(previous_);
  }
  InScratchFolder(const InScratchFolder&) = delete;
  InScratchFolder& operator=(const InScratchFolder&) = delete;

 private:
  int previous_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InScratchFolder scratch;
  std::FILE* file = std::fopen("DAZAREVI.DAT", "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();

  RenderingHost host;
  platform::InstantPacer pacer;
  platform::MachineConfig config;
  config.start_time_of_day_ns = 12LL * 3600 * 1'000'000'000;
  platform::Machine machine(config, host, pacer);
  int status = machine.Run(&intro::RunIntro);
  int expected = size >= kDataFileBytes ? 0 : 100;
  if (status != expected) {
    std::fprintf(stderr, "a data file of %zu bytes ended the run with %d, not %d\n", size, status,
                 expected);
    std::abort();
  }
  return 0;
}
