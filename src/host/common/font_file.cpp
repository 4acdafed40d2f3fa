/*
 * Finds a console font on disk and loads it. FindTextFont picks candidate paths and hands each to
 * LoadFontFile, which reads the bytes with ReadMaybeGzipped and parses them with Font::FromPsf.
 * Reasons for failure travel back up as text, gaining the path on the way.
 */
#include "host/common/font_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>

namespace host {

namespace {

bool Fail(std::string* error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadMaybeGzipped(const std::string& path,
                                                          std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    Fail(error, "it is a folder");
    return std::nullopt;
  }
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    Fail(error, "cannot open");
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[16384];
  // Failures inside the loop only clear this and break, so that gzclose still runs and the first
  // reason is kept.
  bool ok = true;
  while (true) {
    int got = gzread(file, chunk, sizeof chunk);
    if (got < 0) {
      ok = Fail(error, "cannot read (damaged gzip data?)");
      break;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
    // Counts inflated bytes after each chunk, so a small file that expands hugely stops at most
    // one chunk past the limit.
    if (bytes.size() > kMaxFontFileBytes) {
      ok = Fail(error, "file is too large for a console font");
      break;
    }
  }
  // gzread reports a cut gzip stream only through the status of the close.
  if (gzclose(file) != Z_OK && ok) ok = Fail(error, "cannot read (damaged gzip data?)");
  if (!ok) return std::nullopt;
  return bytes;
}

std::optional<Font> LoadFontFile(const std::string& path, std::string* error) {
  std::string why;
  std::optional<std::vector<std::uint8_t>> bytes = ReadMaybeGzipped(path, &why);
  std::optional<Font> font;
  // Skipped when reading failed, so `why` still holds the reader's reason.
  if (bytes) font = Font::FromPsf(*bytes, &why);
  if (!font && error != nullptr) *error = "font " + path + ": " + why;
  return font;
}

std::optional<Font> FindTextFont(std::string* error, std::string* path_used) {
  // An empty variable counts as unset.
  if (const char* chosen = std::getenv("VORINTRO_FONT"); chosen != nullptr && *chosen != '\0') {
    std::optional<Font> font = LoadFontFile(chosen, error);
    if (font && path_used != nullptr) *path_used = chosen;
    // Appends, because LoadFontFile has already written the reason.
    if (!font && error != nullptr) *error += " (named by VORINTRO_FONT)";
    return font;
  }
  const char* folders[] = {"/usr/share/consolefonts", "/usr/share/kbd/consolefonts",
                           "/lib/kbd/consolefonts"};
  const char* names[] = {"default8x16.psf.gz", "Uni2-VGA16.psf.gz"};
  std::string first_failure;
  // Names are the outer loop: the first name is tried in all three folders before the second is
  // tried anywhere.
  for (const char* name : names) {
    for (const char* folder : folders) {
      std::string path = std::string(folder) + "/" + name;
      // An absent file is not a failure to report; one that exists but does not load is, and the
      // search goes on.
      if (::access(path.c_str(), F_OK) != 0) continue;
      std::string why;
      std::optional<Font> font = LoadFontFile(path, &why);
      if (font) {
        if (path_used != nullptr) *path_used = path;
        return font;
      }
      if (first_failure.empty()) first_failure = why;
    }
  }
  if (error != nullptr) {
    *error = first_failure.empty()
                 ? "no text font: neither default8x16.psf.gz (console-data) nor "
                   "Uni2-VGA16.psf.gz (console-setup) found in /usr/share/consolefonts; "
                   "set VORINTRO_FONT to an 8x16 PSF font"
                 : "no usable text font: " + first_failure;
  }
  return std::nullopt;
}

}  // namespace host
