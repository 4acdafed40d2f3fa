// The recorder's command line on any arguments (the input split at NUL bytes): it is read, or
// refused with one line (or answered with the help or the version); what it accepts has no
// value that is an option, finite schedule times within the day, a memory size within 640 KB,
// and a start time that reads. The recorder's own main.cpp is compiled in, without its main.
#define VORINTRO_CAPTURE_NO_MAIN
#include "host/capture/main.cpp"

namespace {

void Expect(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "accepted: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = {"vorintro-capture"};
  std::string current;
  for (std::size_t i = 0; i < size && args.size() < 32; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) args.push_back(current);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  Options options;
  if (ParseCommandLine(static_cast<int>(args.size()), argv.data(), options)) return 0;
  for (const std::string* value :
       {&options.frames, &options.wav, &options.video, &options.trace, &options.start_time}) {
    Expect(!value->starts_with("--"), "an option as a value");
  }
  for (const std::optional<double>& at : {options.break_at, options.terminate_at}) {
    Expect(!at || (std::isfinite(*at) && *at >= 0 && *at <= kMaxScheduleSeconds),
           "a schedule time outside the day");
  }
  Expect(options.memory >= 0 && options.memory <= kMaxFreeMemory, "a memory size beyond 640 KB");
  std::string error;
  bool first_run = false;
  std::optional<platform::MachineConfig> config = ConfigFrom(options, &first_run, &error);
  Expect(config.has_value() || !error.empty(), "a refused start time without a reason");
  return 0;
}
