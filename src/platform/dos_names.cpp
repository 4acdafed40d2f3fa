/*
 * Finds the host file that a DOS name stands for, given that host folders may tell case apart.
 * HostSpelling tries the name as spelt and, only when that is missing, has FirstCaseVariant scan
 * its folder with SameDosName. Nothing is cached, so each lookup sees the folder as it is then.
 */
#include "platform/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace platform {

namespace {
char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The entries of the folder `path` (relative to `folder_fd`) that are one DOS name with `leaf`,
// the first in byte order; empty when there is none or the folder cannot be read.
std::optional<std::string> FirstCaseVariant(int folder_fd, const std::string& path,
                                            std::string_view leaf) {
  int fd = ::openat(folder_fd, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* folder = ::fdopendir(fd);
  // On failure fdopendir has not taken over fd, so it is closed here.
  if (folder == nullptr) {
    ::close(fd);
    return std::nullopt;
  }
  std::optional<std::string> first;
  while (const struct dirent* entry = ::readdir(folder)) {
    std::string_view entry_name(entry->d_name);
    // readdir gives entries in no fixed order, so keeping the smallest makes the choice
    // repeatable.
    if (SameDosName(entry_name, leaf) && (!first || entry_name < *first)) {
      first = std::string(entry_name);
    }
  }
  ::closedir(folder);  // closes fd too
  return first;
}
}  // namespace

std::string DosUpperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

bool SameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

std::string HostSpelling(int folder_fd, std::string_view name) {
  std::string spelt(name);
  struct stat info {};
  // errno is read only once fstatat has failed, since || stops at the first true operand.
  if (spelt.empty() || ::fstatat(folder_fd, spelt.c_str(), &info, 0) == 0 || errno != ENOENT) {
    return spelt;
  }
  std::size_t slash = spelt.rfind('/');
  // The slash stays with the folder: "/a.dat" splits into "/" and "a.dat", not into an empty
  // folder name.
  std::string folder = slash == std::string::npos ? "." : spelt.substr(0, slash + 1);
  std::string_view leaf = slash == std::string::npos ? name : name.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") return spelt;
  std::optional<std::string> variant = FirstCaseVariant(folder_fd, folder, leaf);
  if (!variant) return spelt;
  return slash == std::string::npos ? *variant : spelt.substr(0, slash + 1) + *variant;
}

}  // namespace platform
