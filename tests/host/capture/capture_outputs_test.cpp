// What the recorder does with the places a person points it at, run as the built tool in
// scratch folders: links, FIFOs, devices, sockets, folders, long names, one file named twice,
// many recorders at once, a file size limit, no threads to be had, option values that are not
// values, and a data file that never ends. Every run must end (a run that does not is killed
// and fails its test), and must leave whole files or none.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/rgb_png.h"
#include "support/scratch_dir.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kDataFileBytes = 391'796;
// Longer than any run of the recorder on this machine takes, even under the sanitizers; a run
// still going then is taken as hung.
constexpr auto kHung = 60s;

using vorintro_testing::Lines;
using vorintro_testing::ReadText;

// A scratch folder that any user may write, with the build's data file.
class Scratch : public vorintro_testing::ScratchFolder {
 public:
  Scratch() : ScratchFolder("outputs-test") {
    fs::permissions(path_, fs::perms::all);
    std::string data = ReadText(VORINTRO_DATA_FILE);
    EXPECT_EQ(data.size(), kDataFileBytes);
    std::ofstream(path_ / "DAZAREVI.DAT", std::ios::binary) << data;
    // The intro opens it for reading and writing, also as another user.
    fs::permissions(path_ / "DAZAREVI.DAT", fs::perms::owner_all | fs::perms::group_read |
                                                fs::perms::group_write | fs::perms::others_read |
                                                fs::perms::others_write);
  }
  // Every name below the folder except the data file, sorted.
  std::vector<std::string> Outputs() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(path_)) {
      std::string name = entry.path().lexically_relative(path_).string();
      if (name != "DAZAREVI.DAT" && !name.starts_with(".std")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The status of a child that could not start the tool (another user may not reach the build).
constexpr int kCannotStart = 121;

struct Result {
  int status = -1;  // the exit status; -1 when a signal ended it
  int signal = 0;
  bool hung = false;
  std::string out, err;
};

struct Launch {
  std::optional<uid_t> uid = {};  // run as this user (the test runs as root)
  std::optional<rlimit> file_size = {};
  std::optional<rlimit> processes = {};
  std::optional<rlimit> address_space = {};
  std::optional<fs::path> standard_output = {};  // instead of a file of the folder
  std::vector<std::string> environment = {};     // NAME=value each
  std::vector<std::pair<int, rlimit>> limits = {};
  std::vector<int> closed = {};  // descriptors the tool starts without (of 0, 1 and 2)
  std::vector<int> ignored =
      {};  // signals the tool starts with ignored, as a parent may leave them
};

// The tool started in `dir` in a session of its own (no controlling terminal), standard output
// and error into files of the folder.
class Tool {
 public:
  Tool(const Scratch& dir, std::vector<std::string> args, const Launch& launch = {}) {
    args.insert(args.begin(), VORINTRO_CAPTURE);
    args.push_back("--quiet");
    static int serial = 0;
    ++serial;
    out_ = dir / (".stdout-" + std::to_string(serial));
    err_ = dir / (".stderr-" + std::to_string(serial));
    const fs::path& out = out_;
    const fs::path& err = err_;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
      int o = launch.standard_output ? ::open(launch.standard_output->c_str(), O_WRONLY)
                                     : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ::dup2(o, 1);
      ::dup2(e, 2);
      if (o > 2) ::close(o);
      if (e > 2) ::close(e);
      for (const std::string& variable : launch.environment) ::putenv(::strdup(variable.c_str()));
      for (const auto& [resource, limit] : launch.limits) ::setrlimit(resource, &limit);
      if (launch.file_size) ::setrlimit(RLIMIT_FSIZE, &*launch.file_size);
      if (launch.address_space) ::setrlimit(RLIMIT_AS, &*launch.address_space);
      if (launch.processes) {
        ::setrlimit(RLIMIT_NPROC, &*launch.processes);
        // The sanitizers' checks at exit need a thread of their own, which the limit denies.
        for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
          const char* options = std::getenv(name);
          std::string more = std::string(options != nullptr ? options : "") +
                             ":detect_leaks=0:report_thread_leaks=0:detect_deadlocks=0";
          ::setenv(name, more.c_str(), 1);
        }
      }
      if (launch.uid && (::setgroups(0, nullptr) != 0 || ::setgid(*launch.uid) != 0 ||
                         ::setuid(*launch.uid) != 0))
        ::_exit(122);
      rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      for (int fd : launch.closed) ::close(fd);
      for (int signal_number : launch.ignored) ::signal(signal_number, SIG_IGN);
      ::execv(argv[0], argv.data());
      ::_exit(kCannotStart);
    }
  }
  ~Tool() {
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Tool(const Tool&) = delete;
  Tool& operator=(const Tool&) = delete;

  pid_t pid() const { return pid_; }
  bool Running() {
    if (done_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    Note(status);
    return false;
  }
  // Waits for the end; a tool still running after kHung is killed and reported as hung.
  Result Wait() {
    auto deadline = std::chrono::steady_clock::now() + kHung;
    while (Running()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        done_ = true;
        result_.hung = true;
        break;
      }
      std::this_thread::sleep_for(5ms);
    }
    result_.out = ReadText(out_);
    result_.err = ReadText(err_);
    return result_;
  }

 private:
  void Note(int status) {
    done_ = true;
    result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

  fs::path out_, err_;
  pid_t pid_ = -1;
  bool done_ = false;
  Result result_;
};

Result RunTool(const Scratch& dir, const std::vector<std::string>& args,
               const Launch& launch = {}) {
  return Tool(dir, args, launch).Wait();
}

std::string Describe(const Result& r) {
  return "status " + std::to_string(r.status) +
         (r.signal ? " signal " + std::to_string(r.signal) : "") + (r.hung ? " (hung)" : "") +
         ", stderr: " + r.err;
}

// A tool failure as the recorder reports one: status 64 and one line on standard error.
void ExpectToolError(const Result& r, const std::string& what) {
  EXPECT_EQ(r.status, 64) << what << ": " << Describe(r);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
  EXPECT_TRUE(r.err.starts_with("vorintro-capture: ")) << what << ": " << r.err;
  EXPECT_EQ(r.out, "") << what;
}

// --- What whole outputs look like ------------------------------------------------------------

// A whole trace: JSON object lines from the start event to the exit event, and nothing after.
testing::AssertionResult WholeTrace(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  if (lines.size() < 2 || !text.ends_with("\n")) return testing::AssertionFailure() << "cut short";
  for (const std::string& line : lines) {
    if (!line.starts_with("{\"t\":") || !line.ends_with("}"))
      return testing::AssertionFailure() << "not a trace line: " << line.substr(0, 80);
  }
  if (lines.front().find("\"ev\":\"start\"") == std::string::npos ||
      lines.back().find("\"ev\":\"exit\"") == std::string::npos)
    return testing::AssertionFailure() << "does not run from start to exit";
  return testing::AssertionSuccess();
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(bytes[at + i]);
  return v;
}

// A whole WAV file: its RIFF and data sizes agree with its length.
testing::AssertionResult WholeWav(const std::string& bytes) {
  if (bytes.size() < 44 || bytes.substr(0, 4) != "RIFF" || bytes.substr(36, 4) != "data")
    return testing::AssertionFailure() << "no WAV header";
  if (Le32(bytes, 4) != bytes.size() - 8 || Le32(bytes, 40) != bytes.size() - 44)
    return testing::AssertionFailure() << "sizes " << Le32(bytes, 4) << ", " << Le32(bytes, 40)
                                       << " for " << bytes.size() << " bytes";
  return testing::AssertionSuccess();
}

bool PngDecodes(const fs::path& path) {
  return vorintro_testing::ReadRgbPng(path).width > 0;
}

// A FIFO's reader on a thread of its own: collects what comes until the writer has gone and
// `done` says no other writer will come.
class FifoReader {
 public:
  explicit FifoReader(const fs::path& fifo)
      : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    thread_ = std::thread([this] { Read(); });
  }
  ~FifoReader() { Stop(); }
  std::string Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return text_;
  }

 private:
  void Read() {
    char buffer[65536];
    while (true) {
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, 20);
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        text_.append(buffer, static_cast<std::size_t>(n));
      } else if (stop_) {
        return;  // no writer (0) or nothing waiting (EAGAIN), and no more to come
      } else if (n == 0) {
        std::this_thread::sleep_for(5ms);  // no writer yet: a FIFO reads as ended
      }
    }
  }

  int fd_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::string text_;
};

bool IsRoot() {
  return ::geteuid() == 0;
}

// --- Output places ---------------------------------------------------------------------------

TEST(CaptureOutputs, ASymbolicLinkIsFollowedToItsTarget) {
  for (bool target_exists : {true, false}) {
    Scratch dir;
    fs::create_directory(dir / "kept");
    if (target_exists) std::ofstream(dir / "kept/trace.jsonl") << "an older trace\n";
    fs::create_symlink("kept/trace.jsonl", dir / "trace.jsonl");
    fs::create_symlink("kept/sound.wav", dir / "sound.wav");
    Result run = RunTool(dir, {"--trace", "trace.jsonl", "--wav", "sound.wav"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_TRUE(fs::is_symlink(dir / "trace.jsonl")) << target_exists;
    EXPECT_TRUE(fs::is_symlink(dir / "sound.wav")) << target_exists;
    EXPECT_TRUE(WholeTrace(ReadText(dir / "kept/trace.jsonl"))) << target_exists;
    EXPECT_TRUE(WholeWav(ReadText(dir / "kept/sound.wav"))) << target_exists;
    EXPECT_EQ(dir.Outputs(), (std::vector<std::string>{"kept", "kept/sound.wav", "kept/trace.jsonl",
                                                       "sound.wav", "trace.jsonl"}));
  }
}

TEST(CaptureOutputs, AFifoIsWrittenInOrderAndStaysAFifo) {
  Scratch dir;
  ASSERT_EQ(::mkfifo((dir / "trace.fifo").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((dir / "sound.fifo").c_str(), 0666), 0);
  FifoReader trace(dir / "trace.fifo"), sound(dir / "sound.fifo");
  Result run = RunTool(dir, {"--trace", "trace.fifo", "--wav", "sound.fifo"});
  std::string trace_text = trace.Stop(), sound_bytes = sound.Stop();
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_TRUE(fs::is_fifo(dir / "trace.fifo"));
  EXPECT_TRUE(fs::is_fifo(dir / "sound.fifo"));
  EXPECT_TRUE(WholeTrace(trace_text));
  EXPECT_TRUE(WholeWav(sound_bytes));
  EXPECT_EQ(dir.Outputs(), (std::vector<std::string>{"sound.fifo", "trace.fifo"}));
}

TEST(CaptureOutputs, ACharacterDeviceIsWrittenDirectly) {
  // A null device of our own in the scratch folder (as root), and the system's /dev/null
  // written by a user who could not replace it even by mistake.
  Scratch dir;
  if (!IsRoot()) GTEST_SKIP() << "needs root for a device node and another user";
  // (A folder on a file system mounted without devices takes the node but will not open it.)
  bool have_node = ::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (have_node) {
    int fd = ::open((dir / "null").c_str(), O_WRONLY);
    have_node = fd >= 0;
    if (fd >= 0) ::close(fd);
  }
  if (have_node) {
    Result run = RunTool(dir, {"--wav", "null", "--trace", "t.jsonl"});
    ASSERT_EQ(run.status, 0) << Describe(run);
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    EXPECT_TRUE(WholeTrace(ReadText(dir / "t.jsonl")));
  }
  struct stat before {};
  ASSERT_EQ(::stat("/dev/null", &before), 0);
  Result run = RunTool(dir, {"--wav", "/dev/null", "--trace", "t2.jsonl"}, {.uid = 65534});
  if (run.status == kCannotStart) GTEST_SKIP() << "another user cannot run the build here";
  EXPECT_EQ(run.status, 0) << Describe(run);
  EXPECT_TRUE(WholeTrace(ReadText(dir / "t2.jsonl")));
  struct stat after {};
  ASSERT_EQ(::stat("/dev/null", &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
}

// A symbolic link in a sticky folder that anyone may write (as /tmp) is followed only when it
// is the runner's own or the folder owner's, as the kernel's protected_symlinks would have it
// whatever that setting says: another user's link to a file only root may write is refused.
TEST(CaptureOutputs, AnotherUsersLinkInAStickyFolderIsRefused) {
  if (!IsRoot()) GTEST_SKIP() << "needs root for another user's link";
  struct Case {
    const char* what;
    uid_t link_owner, folder_owner;
    bool followed;
  } cases[] = {
      {"another user's link", 65534, 0, false},
      {"the runner's own link", 0, 65534, true},
      {"the folder owner's link", 65534, 65534, true},
  };
  for (const Case& c : cases) {
    Scratch dir;
    fs::create_directory(dir / "shared");
    ASSERT_EQ(::chown((dir / "shared").c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(::chmod((dir / "shared").c_str(), 01777), 0);
    std::ofstream(dir / "secret") << "root's";
    fs::permissions(dir / "secret", fs::perms::owner_read | fs::perms::owner_write);
    for (const char* name : {"t.jsonl", "f"}) {
      fs::create_symlink(dir / (name == std::string("f") ? "frames" : "secret"),
                         dir / "shared" / name);
      ASSERT_EQ(::lchown((dir / "shared" / name).c_str(), c.link_owner, c.link_owner), 0);
    }
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--trace", "shared/t.jsonl"}, {"--frames", "shared/f"}}) {
      std::string what = std::string(c.what) + ", " + args[0];
      Result run = RunTool(dir, args);
      if (c.followed) {
        EXPECT_EQ(run.status, 0) << what << ": " << Describe(run);
      } else {
        ExpectToolError(run, what);
        EXPECT_EQ(ReadText(dir / "secret"), "root's") << what;
        EXPECT_FALSE(fs::exists(dir / "frames")) << what;
      }
    }
  }
}

// A data file that this user may read but not write (an installed program's, owned by root,
// mode 0644) plays: only a file without any write permission bit is DOS's read-only file.
TEST(CaptureOutputs, ADataFileThisUserMayNotWritePlays) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to run as another user";
  Scratch dir;
  fs::permissions(dir / "DAZAREVI.DAT", fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::others_read);
  Result run = RunTool(dir, {"--trace", "t.jsonl"}, {.uid = 65534});
  if (run.status == kCannotStart) GTEST_SKIP() << "another user cannot run the build here";
  EXPECT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(run.out, "");
  fs::permissions(dir / "DAZAREVI.DAT",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  run = RunTool(dir, {}, {.uid = 65534});
  EXPECT_EQ(run.status, 1) << Describe(run);  // no write bit: read-only, as before
}

// /dev/stdout is a link to a /proc link whose text names no file when standard output is a
// pipe: the pipe is written, and /dev/stdout stays. (Run by a user who could not replace
// /dev/stdout even by mistake.)
TEST(CaptureOutputs, StandardOutputAsAnOutput) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to run as another user";
  Scratch dir;
  ASSERT_EQ(::mkfifo((dir / "out.fifo").c_str(), 0666), 0);
  fs::permissions(dir / "out.fifo", fs::perms::all & ~fs::perms::owner_exec &
                                        ~fs::perms::group_exec & ~fs::perms::others_exec);
  FifoReader out(dir / "out.fifo");
  Result run =
      RunTool(dir, {"--trace", "/dev/stdout"}, {.uid = 65534, .standard_output = dir / "out.fifo"});
  std::string text = out.Stop();
  if (run.status == kCannotStart) GTEST_SKIP() << "another user cannot run the build here";
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_TRUE(WholeTrace(text));
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
}

// Places that cannot take a file are refused before the run, which would otherwise have
// written the frames first.
TEST(CaptureOutputs, APlaceThatIsNoFileIsRefusedBeforeTheRun) {
  Scratch dir;
  fs::create_directory(dir / "folder");
  fs::create_directory(dir / "folder.mp4");
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = (dir / "socket").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("folder", dir / "link-to-folder");
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"a folder as the WAV", {"--wav", "folder"}},
      {"the current folder as the trace", {"--trace", "."}},
      {"a link to a folder", {"--trace", "link-to-folder"}},
      {"a socket", {"--trace", "socket"}},
      {"a folder as the video", {"--video", "folder.mp4"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--frames", "frames"});
    Result run = RunTool(dir, args);
    ExpectToolError(run, c.what);
    EXPECT_EQ(dir.Outputs(),
              (std::vector<std::string>{"folder", "folder.mp4", "link-to-folder", "socket"}))
        << c.what;
  }
  ::close(sock);
}

TEST(CaptureOutputs, ALongestNameIsWritten) {
  Scratch dir;
  std::string name = std::string(251, 'w') + ".wav";
  ASSERT_EQ(name.size(), 255u);
  fs::create_directory(dir / "f");
  Result run = RunTool(dir, {"--wav", name, "--trace", "f/" + std::string(249, 't') + ".jsonl"});
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_TRUE(WholeWav(ReadText(dir / name)));
}

TEST(CaptureOutputs, OneFileNamedTwiceIsRefused) {
  Scratch dir;
  fs::create_directory(dir / "sub");
  fs::create_symlink("x", dir / "link-to-x");
  std::ofstream(dir / "existing") << "kept";
  fs::create_hard_link(dir / "existing", dir / "hard-link");
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"the same name", {"--wav", "x", "--trace", "x"}},
      {"through a link", {"--wav", "x", "--trace", "link-to-x"}},
      {"through a folder", {"--trace", "x", "--wav", "sub/../x"}},
      {"two names of one existing file", {"--trace", "existing", "--wav", "hard-link"}},
      {"the video too", {"--video", "x.mp4", "--trace", "./x.mp4"}},
      {"a frame of the sequence", {"--frames", "sub", "--wav", "sub/000001.png"}},
  };
  for (const Case& c : cases) {
    Result run = RunTool(dir, c.args);
    ExpectToolError(run, c.what);
    EXPECT_EQ(dir.Outputs(),
              (std::vector<std::string>{"existing", "hard-link", "link-to-x", "sub"}))
        << c.what;
    EXPECT_EQ(ReadText(dir / "existing"), "kept") << c.what;
  }
}

// An output that names a file the run reads (the data file, in any case DOS would take it,
// by any name that leads to it; the font) is refused before the run, and the file stays.
TEST(CaptureOutputs, AnOutputNeverNamesAnInput) {
  const fs::path font = "/usr/share/consolefonts/default8x16.psf.gz";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> environment = {};
  } cases[] = {
      {"the data file", {"--trace", "DAZAREVI.DAT", "--wav", "s.wav"}},
      {"in other letters", {"--wav", "dazarevi.dat", "--trace", "t.jsonl"}},
      {"through a folder", {"--wav", "sub/../DAZAREVI.DAT"}},
      {"through a link", {"--trace", "link.jsonl"}},
      {"a hard link", {"--trace", "hard.jsonl"}},
      {"the data file of --dir", {"--dir", "sub", "--wav", "sub/Dazarevi.Dat"}},
      {"the font", {"--frames", "f", "--wav", "font.psf.gz"}, {"VORINTRO_FONT=font.psf.gz"}},
  };
  for (const Case& c : cases) {
    if (!c.environment.empty() && !fs::exists(font)) continue;
    Scratch dir;
    fs::create_directory(dir / "sub");
    fs::copy_file(dir / "DAZAREVI.DAT", dir / "sub/DAZAREVI.DAT");
    fs::create_symlink("DAZAREVI.DAT", dir / "link.jsonl");
    fs::create_hard_link(dir / "DAZAREVI.DAT", dir / "hard.jsonl");
    if (fs::exists(font)) fs::copy_file(font, dir / "font.psf.gz");
    std::vector<std::string> before = dir.Outputs();
    Result run = RunTool(dir, c.args, {.environment = c.environment});
    ExpectToolError(run, c.what);
    EXPECT_EQ(fs::file_size(dir / "DAZAREVI.DAT"), kDataFileBytes) << c.what;
    EXPECT_EQ(fs::file_size(dir / "sub/DAZAREVI.DAT"), kDataFileBytes) << c.what;
    if (fs::exists(font)) {
      EXPECT_EQ(fs::file_size(dir / "font.psf.gz"), fs::file_size(font)) << c.what;
    }
    EXPECT_EQ(dir.Outputs(), before) << c.what;
  }
}

// Eight recorders into one folder at once, all with the same names: each ends well or fails
// cleanly, and what stands under each name is whole.
TEST(CaptureOutputs, EightRecordersAtOnceLeaveWholeFiles) {
  Scratch dir;
  std::vector<std::unique_ptr<Tool>> tools;
  for (int i = 0; i < 8; ++i) {
    tools.push_back(std::make_unique<Tool>(
        dir, std::vector<std::string>{"--wav", "s.wav", "--trace", "t.jsonl", "--frames", "f",
                                      "--start-time", "12:00:00"}));
  }
  int succeeded = 0;
  for (auto& tool : tools) {
    Result run = tool->Wait();
    EXPECT_FALSE(run.hung);
    if (run.status == 0) {
      ++succeeded;
    } else {
      ExpectToolError(run, "a recorder that failed");
    }
  }
  EXPECT_GE(succeeded, 1);
  EXPECT_TRUE(WholeWav(ReadText(dir / "s.wav")));
  EXPECT_TRUE(WholeTrace(ReadText(dir / "t.jsonl")));
  int frames = 0;
  for (const auto& entry : fs::directory_iterator(dir / "f")) {
    EXPECT_TRUE(PngDecodes(entry.path())) << entry.path();
    ++frames;
  }
  EXPECT_GT(frames, 1000);
  for (const std::string& name : dir.Outputs()) {
    EXPECT_FALSE(fs::path(name).filename().string().starts_with(".")) << "left behind: " << name;
  }
}

// --- The frames folder -------------------------------------------------------------------------

// The files of a folder, by name, with their bytes.
std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadText(entry.path());
  }
  return files;
}

// A frame of the earlier sequence that this run could not replace is found before the run,
// which then leaves everything as it was.
TEST(CaptureOutputs, AnUnreplaceableFrameIsFoundBeforeTheRun) {
  {
    Scratch dir;
    fs::create_directories(dir / "f/000005.png");
    std::ofstream(dir / "f/000001.png") << "an earlier run's frame";
    Result run = RunTool(dir, {"--frames", "f", "--trace", "t.jsonl"});
    ExpectToolError(run, "a folder in the sequence");
    EXPECT_NE(run.err.find("f/000005.png"), std::string::npos) << run.err;
    EXPECT_EQ(dir.Outputs(), (std::vector<std::string>{"f", "f/000001.png", "f/000005.png"}));
  }
  if (!IsRoot()) GTEST_SKIP() << "needs root to run as another user";
  // Root's files in a sticky folder that anyone may write, and a run by another user.
  Scratch dir;
  fs::create_directories(dir / "f");
  ASSERT_EQ(::chmod((dir / "f").c_str(), 01777), 0);
  std::ofstream(dir / "f/000001.png") << "root's frame";
  std::ofstream(dir / "f/s.wav") << "root's sound";
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"another user's frame", {"--frames", "f", "--trace", "t.jsonl"}},
      {"another user's WAV", {"--wav", "f/s.wav", "--trace", "t.jsonl"}},
  };
  for (const Case& c : cases) {
    Result run = RunTool(dir, c.args, {.uid = 65534});
    if (run.status == kCannotStart) GTEST_SKIP() << "another user cannot run the build here";
    ExpectToolError(run, c.what);
    EXPECT_EQ(dir.Outputs(), (std::vector<std::string>{"f", "f/000001.png", "f/s.wav"})) << c.what;
    EXPECT_EQ(ReadText(dir / "f/000001.png"), "root's frame");
  }
}

// Another output that fails late (its name became a folder during the run) leaves the earlier
// frames where they were: the frames are published last.
TEST(CaptureOutputs, AFailureAfterTheRunLeavesTheEarlierFrames) {
  Scratch dir;
  fs::create_directories(dir / "f");
  std::ofstream(dir / "f/000001.png") << "an earlier run's frame";
  Tool tool(dir, {"--realtime", "--terminate-at", "3", "--frames", "f", "--wav", "s.wav"});
  auto temporary = [&] {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename().string().starts_with(".vorintro-")) return true;
    }
    return false;
  };
  ASSERT_TRUE(vorintro_testing::WaitUntil(temporary, kHung));
  fs::create_directories(dir / "s.wav");
  Result run = tool.Wait();
  ExpectToolError(run, "a WAV that became a folder");
  EXPECT_EQ(dir.Outputs(), (std::vector<std::string>{"f", "f/000001.png", "s.wav"}));
  EXPECT_EQ(ReadText(dir / "f/000001.png"), "an earlier run's frame");
}

// Recorders of two different runs publishing into one frames folder at once: whatever order
// they end in, the folder then holds one run's sequence, whole, and nothing of the other's.
TEST(CaptureOutputs, RecordersAtOnceLeaveOneRunsFrames) {
  Scratch dir;
  const char* starts[2] = {"12:00:00", "12:00:01"};  // two seeds: two starfields
  std::map<std::string, std::string> runs[2];
  for (int i = 0; i < 2; ++i) {
    Result run = RunTool(dir, {"--frames", "ref" + std::to_string(i), "--start-time", starts[i]});
    ASSERT_EQ(run.status, 0) << Describe(run);
    runs[i] = FolderFiles(dir / ("ref" + std::to_string(i)));
  }
  ASSERT_NE(runs[0], runs[1]);
  std::vector<std::unique_ptr<Tool>> tools;
  for (int i = 0; i < 32; ++i) {
    tools.push_back(std::make_unique<Tool>(
        dir, std::vector<std::string>{"--frames", "f", "--start-time", starts[i % 2]}));
  }
  for (auto& tool : tools) {
    Result run = tool->Wait();
    EXPECT_EQ(run.status, 0) << Describe(run);
  }
  std::map<std::string, std::string> left = FolderFiles(dir / "f");
  EXPECT_TRUE(left == runs[0] || left == runs[1]) << left.size() << " files, where the runs make "
                                                  << runs[0].size() << " and " << runs[1].size();
}

// --- Limits ----------------------------------------------------------------------------------

// A file size limit (ulimit -f) is a failed write, reported as one: no signal ends the tool,
// and the outputs that failed are gone. Frames are kept only from a run that wrote them all:
// the sequence of an earlier run stays as it was.
TEST(CaptureOutputs, AFileSizeLimitIsAFailedWrite) {
  {
    Scratch dir;
    Result run = RunTool(dir, {"--wav", "s.wav", "--trace", "t.jsonl"},
                         {.file_size = rlimit{100'000, 100'000}});
    ExpectToolError(run, "a WAV beyond the limit");
    EXPECT_NE(run.err.find("s.wav"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::strerror(EFBIG)), std::string::npos) << run.err;
    EXPECT_EQ(dir.Outputs(), std::vector<std::string>{}) << "nothing that looks finished";
  }
  {
    Scratch dir;
    fs::create_directory(dir / "f");
    std::ofstream(dir / "f/000001.png") << "an earlier run's frame";
    // Text-mode frames take about 1 to 3.5 KB: some fit, the rest do not.
    Result run = RunTool(dir, {"--frames", "f"}, {.file_size = rlimit{2'000, 2'000}});
    ExpectToolError(run, "frames beyond the limit");
    EXPECT_EQ(dir.Outputs(), (std::vector<std::string>{"f", "f/000001.png"}));
    EXPECT_EQ(ReadText(dir / "f/000001.png"), "an earlier run's frame");
  }
  {
    Scratch dir;
    Result run = RunTool(dir, {"--frames", "new"}, {.file_size = rlimit{2'000, 2'000}});
    ExpectToolError(run, "frames beyond the limit, into a new folder");
    EXPECT_EQ(dir.Outputs(), std::vector<std::string>{});
  }
}

// No threads to be had (the user may run no more processes) is one line and 64, not an abort.
TEST(CaptureOutputs, NoThreadsIsAToolError) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to run as a user of its own";
  Scratch dir;
  // A user with no other process, so that the limit of one leaves no room for a thread.
  auto uid = static_cast<uid_t>(50'000 + ::getpid() % 10'000);
  Result run =
      RunTool(dir, {"--frames", "f", "--wav", "s.wav"}, {.uid = uid, .processes = rlimit{1, 1}});
  if (run.status == kCannotStart) GTEST_SKIP() << "another user cannot run the build here";
  ExpectToolError(run, "no thread for the frames");
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(dir.Outputs(), std::vector<std::string>{});
}

// Too small an address space (ulimit -v) fails where it fails (a thread's stack, a buffer, a
// worker's allocation): each run ends whole or with one line and 64, and leaves nothing behind.
TEST(CaptureOutputs, AnAddressSpaceLimitIsOneLineOrAWholeRun) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#else
  int whole = 0, refused = 0;
  for (rlim_t mb = 16; mb <= 160; mb += 4) {
    Scratch dir;
    rlimit limit{mb << 20, mb << 20};
    Result run = RunTool(dir, {"--frames", "f", "--wav", "s.wav", "--trace", "t.jsonl"},
                         {.address_space = limit});
    std::string what = std::to_string(mb) + " MB";
    if (run.status == 0) {
      ++whole;
      EXPECT_TRUE(WholeWav(ReadText(dir / "s.wav"))) << what;
      EXPECT_TRUE(WholeTrace(ReadText(dir / "t.jsonl"))) << what;
    } else {
      ++refused;
      ExpectToolError(run, what);
      EXPECT_EQ(dir.Outputs(), std::vector<std::string>{}) << what;
    }
  }
  EXPECT_GT(whole, 0);
  EXPECT_GT(refused, 0);
#endif
}

// A small stack (`ulimit -s 64`): nothing large lives on a stack, the workers' included (which
// take the limit as their size).
TEST(CaptureOutputs, ASmallStackPlays) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's run-time needs larger stacks of its own";
#endif
  Scratch dir;
  Result run = RunTool(dir, {"--frames", "f", "--wav", "s.wav", "--trace", "t.jsonl"},
                       {.limits = {{RLIMIT_STACK, rlimit{64 << 10, 64 << 10}}}});
  EXPECT_EQ(run.status, 0) << Describe(run);
  EXPECT_TRUE(WholeTrace(ReadText(dir / "t.jsonl")));
  EXPECT_TRUE(WholeWav(ReadText(dir / "s.wav")));
  EXPECT_TRUE(PngDecodes(dir / "f/000001.png"));
}

// The limit on open files: a soft limit the hard one lets rise is raised; one too low for a run
// is one line and 64 before it (not a data file reported missing because it could not open).
TEST(CaptureOutputs, TooFewDescriptorsIsAToolError) {
  struct Case {
    rlim_t soft, hard;
    bool plays;
  } cases[] = {{5, 5, false}, {8, 8, false}, {63, 63, false}, {5, 4096, true}, {64, 64, true}};
  for (const Case& c : cases) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (c.soft < 64) continue;  // the sanitizers' run-time needs more descriptors than these
#endif
    std::string what = "ulimit -n " + std::to_string(c.soft) + " of " + std::to_string(c.hard);
    Scratch dir;
    Result run = RunTool(dir, {"--trace", "t.jsonl", "--wav", "s.wav", "--frames", "f"},
                         {.limits = {{RLIMIT_NOFILE, rlimit{c.soft, c.hard}}}});
    if (c.plays) {
      EXPECT_EQ(run.status, 0) << what << ": " << Describe(run);
      EXPECT_TRUE(WholeTrace(ReadText(dir / "t.jsonl"))) << what;
    } else {
      ExpectToolError(run, what);
      EXPECT_NE(run.err.find("ulimit -n"), std::string::npos) << run.err;
      EXPECT_EQ(dir.Outputs(), std::vector<std::string>{}) << what;
    }
  }
}

// Started without standard input, output or error: no output takes their numbers, so the
// console's text (the missing data file's message here) never lands inside a published file.
TEST(CaptureOutputs, ClosedStandardDescriptorsTakeNoOutput) {
  for (std::vector<int> closed : {std::vector<int>{0}, {1}, {2}, {0, 1, 2}}) {
    std::string what = "without";
    for (int fd : closed) what += ' ' + std::to_string(fd);
    Scratch dir;
    fs::remove(dir / "DAZAREVI.DAT");
    Result run =
        RunTool(dir, {"--dir", ".", "--trace", "t.jsonl", "--wav", "s.wav"}, {.closed = closed});
    EXPECT_EQ(run.status, 1) << what << ": " << Describe(run);
    EXPECT_TRUE(WholeTrace(ReadText(dir / "t.jsonl"))) << what;
    EXPECT_TRUE(WholeWav(ReadText(dir / "s.wav"))) << what;
  }
}

// --- Option values ---------------------------------------------------------------------------

TEST(CaptureOutputs, OptionValuesMustBeValues) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"not a number", {"--break-at", "NaN"}},
      {"not a number, lower case", {"--terminate-at", "nan"}},
      {"infinite", {"--break-at", "inf"}},
      {"an option as the WAV's name", {"--wav", "--trace", "t.jsonl"}},
      {"an option as the trace's name", {"--trace", "--frames", "f"}},
      {"an option as the start time", {"--start-time", "--quiet"}},
      {"a memory size that is no whole number", {"--memory", "1e5"}},
      {"a memory size in hexadecimal", {"--memory", "0x10"}},
  };
  for (const Case& c : cases) {
    Scratch dir;
    Result run = RunTool(dir, c.args);
    ExpectToolError(run, c.what);
    EXPECT_EQ(dir.Outputs(), std::vector<std::string>{}) << c.what;
  }
}

// --- Reads that never end --------------------------------------------------------------------

// A FIFO as the data file is not a file DOS could open: the intro says the file is missing.
TEST(CaptureOutputs, AFifoAsTheDataFileCountsAsMissing) {
  Scratch dir;
  fs::remove(dir / "DAZAREVI.DAT");
  ASSERT_EQ(::mkfifo((dir / "DAZAREVI.DAT").c_str(), 0666), 0);
  Result run = RunTool(dir, {"--trace", "t.jsonl"});
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_NE(run.err.find("DAZAREVI.DAT"), std::string::npos) << run.err;
  EXPECT_TRUE(WholeTrace(ReadText(dir / "t.jsonl")));
}

// Whether `pid` is asleep in one of the system calls `calls` (its main thread's; x86-64 and
// AArch64 numbers; elsewhere any sleep counts).
enum class Call { kRead, kWrite, kOpen };
bool AsleepIn(pid_t pid, std::initializer_list<Call> calls) {
  std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  std::size_t paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'S')
    return false;
  std::string syscall = ReadText("/proc/" + std::to_string(pid) + "/syscall");
  if (syscall.empty()) return true;
  int number = std::atoi(syscall.c_str());
  for (Call call : calls) {
#if defined(__x86_64__)
    if (call == Call::kRead && (number == 0 || number == 7 || number == 271)) return true;
    if (call == Call::kWrite && number == 1) return true;
    if (call == Call::kOpen && (number == 2 || number == 257)) return true;
#elif defined(__aarch64__)
    if (call == Call::kRead && (number == 63 || number == 73)) return true;
    if (call == Call::kWrite && number == 64) return true;
    if (call == Call::kOpen && number == 56) return true;
#else
    return true;
#endif
  }
  return false;
}

// Waits until the tool sleeps in one of `calls`; false when it ended first or never did.
bool WaitUntilAsleep(Tool& tool, std::initializer_list<Call> calls) {
  auto deadline = std::chrono::steady_clock::now() + kHung;
  while (tool.Running() && std::chrono::steady_clock::now() < deadline) {
    if (AsleepIn(tool.pid(), calls)) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// A data file that is a terminal nobody types into: the loader's read waits for ever. Each
// break request ends it at once, with 255 through the exit steps.
TEST(CaptureOutputs, ABreakRequestEndsAReadThatWaits) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    Scratch dir;
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    fs::remove(dir / "DAZAREVI.DAT");
    fs::create_symlink(name, dir / "DAZAREVI.DAT");
    Tool tool(dir, {"--trace", "t.jsonl"});
    ASSERT_TRUE(WaitUntilAsleep(tool, {Call::kRead})) << "the read did not wait";
    ::kill(tool.pid(), signal_number);
    Result run = tool.Wait();
    ::close(master);
    ::close(slave);
    EXPECT_EQ(run.status, 255) << strsignal(signal_number) << ": " << Describe(run);
    std::string trace = ReadText(dir / "t.jsonl");
    EXPECT_TRUE(WholeTrace(trace)) << strsignal(signal_number);
    EXPECT_NE(trace.find("\"ev\":\"exit\",\"status\":255"), std::string::npos) << trace;
    if (signal_number == SIGINT) {
      EXPECT_NE(run.err.find("^C"), std::string::npos) << run.err;
    }
  }
}

// A FIFO whose reader never comes (the open waits) or never reads (a write to the full pipe
// waits), before or after the run: each signal ends the wait, and the tool, at once, with 255
// and one line, and what it had begun to write is gone.
TEST(CaptureOutputs, ABreakRequestEndsAWaitForAFifosReader) {
  for (bool reader : {false, true}) {
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      std::string what = std::string(reader ? "a reader that never reads, " : "no reader, ") +
                         strsignal(signal_number);
      Scratch dir;
      ASSERT_EQ(::mkfifo((dir / "sound.fifo").c_str(), 0666), 0);
      int fd = reader ? ::open((dir / "sound.fifo").c_str(), O_RDONLY | O_NONBLOCK) : -1;
      Tool tool(dir, {"--trace", "t.jsonl", "--wav", "sound.fifo"});
      ASSERT_TRUE(WaitUntilAsleep(tool, {reader ? Call::kWrite : Call::kOpen})) << what;
      ::kill(tool.pid(), signal_number);
      Result run = tool.Wait();
      if (fd >= 0) ::close(fd);
      EXPECT_EQ(run.status, 255) << what << ": " << Describe(run);
      EXPECT_EQ(run.err, "vorintro-capture: interrupted\n") << what;
      EXPECT_EQ(dir.Outputs(), std::vector<std::string>{"sound.fifo"}) << what;
    }
  }
}

// --- Waits on ffmpeg ---------------------------------------------------------------------------

// The ffmpeg on the system, for stand-ins that hand it on; empty when there is none.
std::string SystemFfmpeg() {
  for (const char* path : {"/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return "";
}

// A stand-in `ffmpeg` in a folder of its own, put first on PATH. Its shell script's `%` is
// where it starts to hang: it writes its process id there into `pid` in its folder.
class StandIn {
 public:
  explicit StandIn(std::string script) : folder_("ffmpeg-stand-in") {
    std::size_t mark = script.find('%');
    if (mark != std::string::npos)
      script.replace(mark, 1, "echo $$ > '" + (folder_ / "pid").string() + "'; ");
    std::ofstream(folder_ / "ffmpeg") << "#!/bin/sh\n" << script;
    fs::permissions(folder_ / "ffmpeg", fs::perms::owner_all);
  }
  std::string PathVariable() const {
    return "PATH=" + folder_.path().string() + ":" + std::getenv("PATH");
  }
  // The hung process, once it has said so.
  std::optional<pid_t> Hung() const {
    std::string text = ReadText(folder_ / "pid");
    if (text.empty() || text.back() != '\n') return std::nullopt;
    return static_cast<pid_t>(std::atoi(text.c_str()));
  }

 private:
  vorintro_testing::ScratchFolder folder_;
};

// An ffmpeg that stalls (it stops reading, it reads and never ends, the second pass that adds
// the sound never ends): each signal that ends the tool ends the wait, and ffmpeg with it, with
// 255 and one line, and nothing of the run is left behind.
TEST(CaptureOutputs, ASignalEndsEveryWaitOnFfmpeg) {
  std::string ffmpeg = SystemFfmpeg();
  struct Case {
    const char* what;
    std::string script;
  } cases[] = {
      // (after a few pictures, so that the run has shown something)
      {"an ffmpeg that stops reading", "head -c 3000000 >/dev/null\n%exec sleep 1000\n"},
      {"an ffmpeg that reads and never ends", "cat >/dev/null\n%exec sleep 1000\n"},
      {"a second pass that never ends",
       "case \"$*\" in *-nostdin*) %exec sleep 1000;; esac\nexec '" + ffmpeg + "' \"$@\"\n"},
  };
  for (const Case& c : cases) {
    if (ffmpeg.empty() && c.script.find("nostdin") != std::string::npos) continue;  // no pass one
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      std::string what = std::string(c.what) + ", " + strsignal(signal_number);
      Scratch dir;
      StandIn stand_in(c.script);
      Tool tool(dir, {"--video", "v.mkv", "--trace", "t.jsonl", "--terminate-at", "1"},
                {.environment = {stand_in.PathVariable()}});
      std::optional<pid_t> hung;
      ASSERT_TRUE(vorintro_testing::WaitUntil(
          [&] { return (hung = stand_in.Hung()) || !tool.Running(); }, kHung))
          << what;
      ASSERT_TRUE(hung) << what << ": the stand-in did not start to hang";
      ::kill(tool.pid(), signal_number);
      Result run = tool.Wait();
      EXPECT_EQ(run.status, 255) << what << ": " << Describe(run);
      EXPECT_EQ(run.err, "vorintro-capture: interrupted\n") << what;
      EXPECT_EQ(dir.Outputs(), std::vector<std::string>{}) << what;
      EXPECT_NE(::kill(*hung, 0), 0) << what << ": ffmpeg is still there";
    }
  }
}

// A parent may start the recorder with SIGCHLD ignored, which would have the kernel reap ffmpeg
// before the recorder could learn how it ended: the video is made all the same.
TEST(CaptureOutputs, AnIgnoredChildSignalStillGivesTheVideo) {
  if (SystemFfmpeg().empty()) GTEST_SKIP() << "no ffmpeg";
  Scratch dir;
  Result run = RunTool(dir, {"--video", "v.gif", "--terminate-at", "1"}, {.ignored = {SIGCHLD}});
  EXPECT_EQ(run.status, 255) << Describe(run);  // the intro's status when it is ended early
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.Outputs(), std::vector<std::string>{"v.gif"});
}

// The processor time the first child of `pid` has used, in clock ticks; -1 while it has none.
long FirstChildTicks(pid_t pid) {
  std::string id = std::to_string(pid);
  std::string children = ReadText("/proc/" + id + "/task/" + id + "/children");
  if (children.empty()) return -1;
  std::string stat = ReadText("/proc/" + std::to_string(std::atoi(children.c_str())) + "/stat");
  std::size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(stat.substr(paren + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::atol(field.c_str());
  }
  return ticks;
}

// Ctrl+C typed on the terminal the recorder runs in: the terminal's SIGINT goes to its
// foreground process group, which ffmpeg is not part of, so the recorder's break request ends
// the run as `kill -INT` does: 255 and a whole video that shows the "^C".
TEST(CaptureOutputs, CtrlCOnTheTerminalRecordsTheBreak) {
  if (SystemFfmpeg().empty()) GTEST_SKIP() << "no ffmpeg";
  Scratch dir;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
    ::execl(VORINTRO_CAPTURE, VORINTRO_CAPTURE, "--quiet", "--realtime", "--video", "v.gif",
            "--trace", "t.jsonl", static_cast<char*>(nullptr));
    ::_exit(kCannotStart);
  }
  std::string screen;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(master, buffer, sizeof buffer)) > 0) screen.append(buffer, n);
  });
  // ffmpeg has started and taken frames: the run is on (it lasts 20 s in real time).
  EXPECT_TRUE(vorintro_testing::WaitUntil([&] { return FirstChildTicks(pid) >= 5; }, kHung));
  ASSERT_EQ(::write(master, "\x03", 1), 1);
  int status = 0;
  bool ended =
      vorintro_testing::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, kHung);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  reader.join();  // the terminal reads as ended once the tool (and ffmpeg) have gone
  ::close(master);
  ASSERT_TRUE(ended) << "hung";
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 255) << screen;
  std::string decode = "ffmpeg -v error -i '" + (dir / "v.gif").string() + "' -f null - 2>&1";
  EXPECT_TRUE(fs::exists(dir / "v.gif")) << screen;
  EXPECT_EQ(std::system(decode.c_str()), 0);
  std::string trace = ReadText(dir / "t.jsonl");
  std::size_t caret = trace.rfind("\"ch\":94,");
  ASSERT_NE(caret, std::string::npos);
  EXPECT_NE(trace.find("\"ch\":67,", caret), std::string::npos);
}

// A video into a FIFO or a device is made in TMPDIR first (ffmpeg seeks in what it writes) and
// sent when whole: nothing of the run stays there.
TEST(CaptureOutputs, AVideoSentToAFifoOrADeviceLeavesNothingInTmpdir) {
  if (SystemFfmpeg().empty()) GTEST_SKIP() << "no ffmpeg";
  Scratch dir;
  fs::create_directory(dir / "tmp");
  ASSERT_EQ(::mkfifo((dir / "v.mkv").c_str(), 0666), 0);
  fs::create_symlink("/dev/null", dir / "null.mp4");
  FifoReader reader(dir / "v.mkv");
  Result run = RunTool(dir, {"--video", "v.mkv", "--terminate-at", "1"},
                       {.environment = {"TMPDIR=" + (dir / "tmp").string()}});
  std::string video = reader.Stop();
  EXPECT_EQ(run.status, 255) << Describe(run);
  EXPECT_TRUE(video.starts_with("\x1a\x45\xdf\xa3")) << "no Matroska file";
  run = RunTool(dir, {"--video", "null.mp4", "--terminate-at", "1"},
                {.environment = {"TMPDIR=" + (dir / "tmp").string()}});
  EXPECT_EQ(run.status, 255) << Describe(run);
  EXPECT_EQ(dir.Outputs(), (std::vector<std::string>{"null.mp4", "tmp", "v.mkv"}));
}

// A signal whose default ends the process, during the run: what it had begun to write goes
// (ffmpeg with it), and the tool ends by that signal as its default would.
TEST(CaptureOutputs, AnEndingSignalLeavesNothingBehind) {
  bool video = !SystemFfmpeg().empty();
  for (int signal_number : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    std::string what = strsignal(signal_number);
    Scratch dir;
    std::vector<std::string> args = {"--realtime", "--trace",  "t.jsonl", "--wav",
                                     "s.wav",      "--frames", "f"};
    if (video) args.insert(args.end(), {"--video", "v.mkv"});
    Tool tool(dir, args);
    auto staged = [&] {
      std::error_code code;
      for (const auto& entry : fs::directory_iterator(dir / "f", code)) {
        if (entry.path().filename().string().starts_with(".vorintro-")) return true;
      }
      return false;
    };
    ASSERT_TRUE(vorintro_testing::WaitUntil(staged, kHung)) << what;
    ::kill(tool.pid(), signal_number);
    Result run = tool.Wait();
    EXPECT_EQ(run.signal, signal_number) << what << ": " << Describe(run);
    EXPECT_EQ(dir.Outputs(), std::vector<std::string>{}) << what;
  }
}

// Names as tools take them: a folder with a trailing slash, `-` for standard output; and what
// a failure says: a folder as the font, a --dir holding a line end (still one line), an ffmpeg
// that a signal ended.
TEST(CaptureOutputs, NamesAndMessagesAsToolsHaveThem) {
  {
    Scratch dir;
    Result run = RunTool(dir, {"--frames", "new/", "--terminate-at", "1"});
    EXPECT_EQ(run.status, 255) << Describe(run);
    EXPECT_TRUE(PngDecodes(dir / "new/000001.png"));
  }
  for (const char* option : {"--trace", "--wav"}) {
    Scratch dir;
    Result run = RunTool(dir, {option, "-"});
    EXPECT_EQ(run.status, 0) << option << ": " << Describe(run);
    EXPECT_TRUE(option == std::string("--trace") ? WholeTrace(run.out) : WholeWav(run.out))
        << option;
    EXPECT_EQ(dir.Outputs(), std::vector<std::string>{}) << option;
  }
  {
    Scratch dir;
    fs::create_directory(dir / "fonts");
    Result run = RunTool(dir, {"--frames", "f"}, {.environment = {"VORINTRO_FONT=fonts"}});
    ExpectToolError(run, "a folder as the font");
    EXPECT_NE(run.err.find("it is a folder"), std::string::npos) << run.err;
  }
  {
    Scratch dir;
    fs::create_directory(dir / "two\nlines");
    Result run = RunTool(dir, {"--dir", "two\nlines", "--trace", "t.jsonl"});
    EXPECT_EQ(run.status, 1) << Describe(run);
    // The intro's own line (no terminal here), then the hint, on one line.
    std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_TRUE(lines[1].starts_with("vorintro-capture: looked for")) << run.err;
    EXPECT_NE(lines[1].find("two\\nlines'"), std::string::npos) << run.err;
  }
  {
    Scratch dir;
    StandIn stand_in("cat >/dev/null\nkill -KILL $$\n");
    Result run = RunTool(dir, {"--video", "v.mkv", "--terminate-at", "1"},
                         {.environment = {stand_in.PathVariable()}});
    ExpectToolError(run, "an ffmpeg that a signal ended");
    EXPECT_NE(run.err.find("killed by signal 9"), std::string::npos) << run.err;
  }
}

}  // namespace
