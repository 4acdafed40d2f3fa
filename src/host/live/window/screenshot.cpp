/*
 * Chooses a folder for a screenshot, names the file and writes it. ScreenshotFolder finds the
 * folder, passing the text of user-dirs.dirs through XdgPicturesDir where nothing is configured.
 * SaveScreenshot then makes the folder, encodes the frame once and tries ScreenshotName with
 * rising attempts until a name is free.
 */
#include "host/live/window/screenshot.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "host/common/output_file.h"
#include "host/common/png_encoder.h"

namespace host {

namespace {

// Names tried within one second before giving up: far more than anyone presses a key.
constexpr int kMaxAttempts = 100;

// A file that cannot be opened gives an empty string, which XdgPicturesDir treats as having no
// entry.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The error_code overload makes a failed lookup return false instead of throwing.
bool IsFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

std::string ScreenshotName(const std::tm& local, int attempt) {
  // Written whole by snprintf (GCC 12 at -O3 warns wrongly about appending to std::string here).
  char name[96];
  char suffix[16] = "";
  if (attempt > 1) std::snprintf(suffix, sizeof suffix, "_%d", attempt);
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 are written as 2026 and 12.
  std::snprintf(name, sizeof name, "vorintro-%04d-%02d-%02d-%02d-%02d-%02d%s.png",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, suffix);
  return name;
}

std::optional<std::string> XdgPicturesDir(std::string_view user_dirs, const std::string& home) {
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
  std::optional<std::string> found;
  while (!user_dirs.empty()) {
    std::size_t end = user_dirs.find('\n');
    std::string_view line = user_dirs.substr(0, end);
    // A last line without a newline leaves `end` at npos; emptying the view then ends the loop.
    user_dirs = end == std::string_view::npos ? std::string_view() : user_dirs.substr(end + 1);
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line.substr(start, kKey.size()) != kKey) continue;
    line.remove_prefix(start + kKey.size());
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // The character after a backslash is taken as it is, so an escaped quote does not close the
      // value.
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value += line[i];
      }
    }
    if (!closed) continue;
    if (value.starts_with("$HOME")) {
      // "$HOME" is five characters, and what follows must be a slash or nothing: "$HOME/Pictures"
      // passes, "$HOMEWORK" does not. A line skipped here leaves the value of an earlier one in
      // `found`.
      if (home.empty() || (value.size() > 5 && value[5] != '/')) continue;
      found = home + value.substr(5);
    } else if (value.starts_with("/")) {
      found = value;
    }
    // The last such line counts, as when the shell reads the file.
  }
  return found;
}

std::string ScreenshotFolder(const std::string& configured,
                             const std::function<const char*(const char*)>& getenv) {
  if (!configured.empty()) return configured;
  auto value = [&](const char* name) {
    const char* v = getenv(name);
    return std::string(v != nullptr ? v : "");
  };
  std::string home = value("HOME");
  std::string config = value("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  if (!config.empty()) {
    std::optional<std::string> pictures =
        XdgPicturesDir(ReadFile(std::filesystem::path(config) / "user-dirs.dirs"), home);
    if (pictures && IsFolder(*pictures)) return *pictures;
  }
  return ".";
}

std::optional<std::string> SaveScreenshot(const platform::Frame& frame, const Font& font,
                                          const std::string& folder, const std::tm& local,
                                          std::string* error) {
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  // The folder itself decides, not `code`, whose message is only added to the error when it is
  // set.
  if (!IsFolder(folder)) {
    *error = "cannot make the folder " + folder + (code ? ": " + code.message() : "");
    return std::nullopt;
  }
  IndexedImage indices;
  std::vector<std::uint8_t> png;
  // Encoding comes before the search for a name, so it runs once however many names are taken, and
  // a failure writes no file.
  if (!EncodeFramePng(frame, font, indices, png, error)) return std::nullopt;
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    std::string path = (std::filesystem::path(folder) / ScreenshotName(local, attempt)).string();
    if (std::filesystem::exists(path, code)) continue;
    if (!WriteFileAtomically(path, png.data(), png.size(), error)) return std::nullopt;
    return path;
  }
  *error = "every name for this second is taken in " + folder;
  return std::nullopt;
}

}  // namespace host
