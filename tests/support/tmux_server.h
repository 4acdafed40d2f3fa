// A private tmux server as the terminal a program runs in, for tests that look at what a person
// would see: each session is one pane of a given size running one command, and the pane's
// screen (as text, or with its colours as escape sequences) and its modes are read back through
// tmux itself, the command's exit status through the shell that runs it. Panes stay after
// their command ends, so that the last screen can still be read.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/common/dos_drive.h"

namespace vorintro_testing {

using host::ShellWord;

class TmuxServer {
 public:
  // The server's socket and configuration go into `directory`.
  explicit TmuxServer(const std::filesystem::path& directory)
      : socket_(directory / "tmux.socket"), config_(directory / "tmux.conf") {
    std::ofstream(config_) << "set -g status off\n"
                              "set -g history-limit 0\n"
                              "set -g default-terminal screen\n";
  }
  ~TmuxServer() { Run({"kill-server"}); }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  static bool Available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

  // A detached session `name` of `columns` x `rows` whose one pane runs `command` (a shell
  // command line) in `directory`, then notes its exit status and stays, showing what the
  // command left on the screen, until the server ends. False if tmux refused.
  bool Start(const std::string& name, int columns, int rows, const std::string& command,
             const std::filesystem::path& directory) {
    std::string status = ShellWord(StatusFile(name).string());
    std::filesystem::remove(StatusFile(name));
    std::string noted = command + "\necho $? > " + status + ".part && mv " + status + ".part " +
                        status + " && exec sleep 3600";
    return Run({"new-session", "-d", "-s", name, "-x", std::to_string(columns), "-y",
                std::to_string(rows), "-c", directory.string(), noted})
        .has_value();
  }

  // The pane's screen, a line per row; with `escapes`, the colours and attributes as SGR
  // sequences as tmux holds them.
  std::vector<std::string> Screen(const std::string& name, bool escapes = false) {
    std::vector<std::string> args = {"capture-pane", "-p", "-N", "-t", name};
    if (escapes) args.insert(args.begin() + 2, "-e");
    std::optional<std::string> text = Run(args);
    std::vector<std::string> lines;
    if (!text) return lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text->find('\n', at)) != std::string::npos; at = end + 1) {
      lines.push_back(text->substr(at, end - at));
    }
    return lines;
  }
  std::string ScreenText(const std::string& name, bool escapes = false) {
    std::string all;
    for (const std::string& line : Screen(name, escapes)) all += line + "\n";
    return all;
  }

  // A tmux format for the pane, e.g. "#{alternate_on}", "#{cursor_flag}", "#{pane_dead}".
  std::string Show(const std::string& name, const std::string& format) {
    std::string value = Run({"display-message", "-p", "-t", name, format}).value_or("");
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  // The command's exit status once it has ended (128 + n for a death by signal n), or empty
  // while it runs. (The shell around it notes the status: tmux's own #{pane_dead_status} is
  // not always set.)
  std::optional<int> ExitStatus(const std::string& name) {
    std::ifstream in(StatusFile(name));
    int status = -1;
    if (!(in >> status)) return std::nullopt;
    return status;
  }

  // Waits up to `timeout` for the command's end.
  std::optional<int> WaitForExit(const std::string& name, std::chrono::milliseconds timeout) {
    std::optional<int> status;
    WaitFor([&] { return (status = ExitStatus(name)).has_value(); }, timeout);
    return status;
  }

  void Keys(const std::string& name, const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", name};
    args.insert(args.end(), keys.begin(), keys.end());
    Run(args);
  }
  void Resize(const std::string& name, int columns, int rows) {
    Run({"resize-window", "-t", name, "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }
  // Sends `signal_number` to the process the pane's shell runs for the command (a child of the
  // shell), if there is one.
  void Signal(const std::string& name, int signal_number) {
    int shell = std::atoi(Show(name, "#{pane_pid}").c_str());
    if (shell <= 0) return;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // pid (comm) state ppid ...: the name may hold spaces, so read after its last ')'.
      std::size_t after = line.rfind(')');
      if (after == std::string::npos) continue;
      char state = 0;
      int parent = 0;
      if (std::sscanf(line.c_str() + after + 1, " %c %d", &state, &parent) != 2) continue;
      int pid = std::atoi(entry.path().filename().c_str());
      if (parent == shell && pid > 0) ::kill(pid, signal_number);
    }
  }

  // Polls `condition` every 50 ms until it holds or `timeout` passes; whether it held.
  static bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      if (condition()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  // Runs tmux on this server with `args` (with TMUX cleared, so that tests run from inside a
  // tmux still talk to their own server); its standard output, or empty on failure.
  std::optional<std::string> Run(const std::vector<std::string>& args) {
    std::string command =
        "env -u TMUX tmux -S " + ShellWord(socket_.string()) + " -f " + ShellWord(config_.string());
    for (const std::string& arg : args) command += ' ' + ShellWord(arg);
    command += " 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
  }

  std::filesystem::path StatusFile(const std::string& name) const {
    return socket_.parent_path() / ("status-" + name);
  }

  std::filesystem::path socket_, config_;
};

}  // namespace vorintro_testing
