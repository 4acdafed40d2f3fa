/*
 * Finds the folder that holds the data file, checks a folder meant for the emulated DOS, and words
 * the hint shown when the file is missing. OwnDataDir looks for the exact name beside the program
 * and then in the installation, while DataFileIn first has platform::HostSpelling settle the path.
 * FirstRunFolder and MissingDataFileHint combine the two to offer the program's own folder when it
 * is not the one already in use.
 */
#include "host/common/dos_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/common/data_dir.h"
#include "platform/dos_names.h"

namespace host {

namespace {
// Whether `folder` holds a file that is DAZAREVI.DAT to DOS, and whether the intro's open for
// reading and writing takes it: a file with no write permission bit at all is DOS's read-only
// file; one this user may read but not write opens (the emulated DOS reads it).
struct DataFileState {
  bool named = false;    // an entry of that name, whatever it is
  bool present = false;  // a regular file
  bool opens = false;
};
DataFileState DataFileIn(const std::string& folder) {
  DataFileState state;
  std::string path =
      platform::HostSpelling(AT_FDCWD, (std::filesystem::path(folder) / kDataFileName).string());
  struct stat info {};
  // lstat does not follow links, so a dangling link counts as named but not as present.
  state.named = ::lstat(path.c_str(), &info) == 0;
  state.present = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  // The mode bits are tested apart from access: a 0444 file does not open even for root, while
  // another user's 0644 file does.
  state.opens = state.present && (info.st_mode & 0222) != 0 && ::access(path.c_str(), R_OK) == 0;
  return state;
}

// Compares the folders themselves, not their spelling, so a link and its target match. An error
// counts as different.
bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code code;
  return std::filesystem::equivalent(a, b, code);
}
}  // namespace

bool HoldsDataFile(const std::string& folder) {
  // An empty folder would otherwise make the path "/DAZAREVI.DAT", in the root.
  if (folder.empty()) return false;
  struct stat info {};
  std::string path = folder + "/" + kDataFileName;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> OwnDataDir() {
  std::error_code code;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", code);
  if (code || !program.is_absolute()) return std::nullopt;
  std::filesystem::path own = program.parent_path();
  std::string beside = own.string();
  if (HoldsDataFile(beside)) return beside;
  std::string from_bindir = VORINTRO_DATADIR_FROM_BINDIR;
  if (from_bindir.empty()) return std::nullopt;
  // /opt/x/bin joined with ../share/vorintro becomes /opt/x/share/vorintro, worked out on the text
  // alone.
  std::string installed = (own / from_bindir).lexically_normal().string();
  if (installed.size() > 1 && installed.back() == '/') installed.pop_back();
  if (HoldsDataFile(installed)) return installed;
  return std::nullopt;
}

std::optional<std::string> FirstRunFolder(const std::string& current) {
  // Any entry of that name keeps the current folder, even one that is unreadable or not a regular
  // file.
  if (DataFileIn(current).named) return std::nullopt;
  std::optional<std::string> own = OwnDataDir();
  if (!own || SameFolder(*own, current)) return std::nullopt;
  return own;
}

std::optional<std::string> DosFolder(const std::string& dir, std::string* error) {
  std::error_code code;
  std::filesystem::path path = std::filesystem::absolute(dir.empty() ? "." : dir, code);
  if (!code) path = path.lexically_normal();
  struct stat info {};
  if (code || ::stat(path.c_str(), &info) != 0) {
    *error = dir + ": " + (code ? code.message() : std::strerror(errno));
    return std::nullopt;
  }
  if (!S_ISDIR(info.st_mode)) {
    *error = dir + " is not a folder";
    return std::nullopt;
  }
  // Execute permission on a folder is the right to reach files in it; the right to list it is not
  // tested here.
  if (::access(path.c_str(), X_OK) != 0) {
    *error = dir + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string text = path.string();
  // A trailing slash survives normalising and is cut here, except from the root itself.
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string MissingDataFileHint(const std::string& folder, const std::string& program) {
  std::string line =
      std::string("looked for ") + kDataFileName + " in " + ShellWordOnOneLine(folder);
  DataFileState here = DataFileIn(folder);
  if (here.present && !here.opens) {
    line += " (it is there, but read-only or unreadable, and the intro opens it for writing too)";
  }
  std::optional<std::string> own = OwnDataDir();
  // Suggested only if it differs from the folder just searched and its file passes the same
  // opening test.
  if (own && !SameFolder(*own, folder) && DataFileIn(*own).opens) {
    line += "; " + program + " --dir " + ShellWordOnOneLine(*own) + " plays the one it came with";
  }
  return line;
}

std::string ShellWord(const std::string& text) {
  // Empty text must be quoted, or the shell would see no word at all.
  bool safe = !text.empty();
  for (char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::strchr("/._-+:,=@%", c) != nullptr;
    // strchr also matches the string's terminating zero, so a zero byte is ruled out separately.
    safe = safe && plain && c != '\0';
  }
  if (safe) return text;
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so they are closed, an escaped quote
      // added and then reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string ShellWordOnOneLine(const std::string& text) {
  bool control = false;
  // The cast matters where char is signed: bytes from 0x80 up would be negative and pass for
  // control characters.
  for (char c : text) control = control || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  if (!control) return ShellWord(text);
  // As bash's printf %q: a line end and other control characters as escapes in $'...'.
  std::string quoted = "$'";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c == '\\' || c == '\'') {
      quoted += std::string("\\") + c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      // Always three octal digits, so a digit that follows is not taken into the escape: byte 1
      // before a 7 gives \0017.
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace host
