/*
 * Builds a file under a hidden temporary name and gives it its finished name only when everything
 * was written. Open creates the temporary, the caller writes through the stream, and Commit closes
 * it and renames it into place. An early return needs no clean-up, because the destructor and a
 * second Open both discard what was not committed.
 */
#include "host/capture/output_file.h"

#include <cerrno>
#include <cstring>

namespace host {

namespace {
std::string Reason(const std::string& path, const char* what) {
  return "cannot " + std::string(what) + " " + path + ": " + std::strerror(errno);
}
}  // namespace

std::string TemporaryNameFor(const std::string& path) {
  // The slash stays with the folder: "out/a.mp4" gives "out/.a.mp4.part", and a bare "a.mp4" gives
  // ".a.mp4.part".
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + ".part";
}

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Open(const std::string& path, std::string* error) {
  Discard();
  path_ = path;
  temporary_ = TemporaryNameFor(path);
  stream_ = std::fopen(temporary_.c_str(), "wb");
  if (stream_ == nullptr) {
    if (error != nullptr) *error = Reason(path, "write");
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (stream_ == nullptr) {
    if (error != nullptr) *error = "internal: committing " + path_ + " that is not open";
    return false;
  }
  bool written = std::ferror(stream_) == 0;
  // Closing flushes the last buffered bytes, so a full disk may show only here; the stream is gone
  // even when this fails.
  if (std::fclose(stream_) != 0) written = false;
  stream_ = nullptr;
  if (!written) {
    if (error != nullptr) *error = Reason(path_, "write");
    std::remove(temporary_.c_str());
    return false;
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    if (error != nullptr) *error = Reason(path_, "rename to");
    std::remove(temporary_.c_str());
    return false;
  }
  temporary_.clear();
  return true;
}

void OutputFile::Discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string* error) {
  OutputFile file;
  if (!file.Open(path, error)) return false;
  // Empty input skips the write and still commits an empty file.
  if (size > 0 && std::fwrite(data, 1, size, file.stream()) != size) {
    if (error != nullptr) *error = Reason(path, "write");
    return false;
  }
  return file.Commit(error);
}

}  // namespace host
