// Files the host writes for people: each is written under a temporary name in its own folder
// and renamed when complete, so that no half-written file ever stands under the finished name.
#pragma once

#include <cstdio>
#include <string>

namespace host {

// The temporary name for `path`: ".NAME.part" in the same folder (hidden, and never a name the
// host finishes a file under).
std::string TemporaryNameFor(const std::string& path);

// One output file being written. Open creates the temporary file; Commit closes it and renames
// it to the finished name; a file neither committed nor kept is removed by the destructor.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False, with "cannot write PATH: reason" in `error`, when the temporary file cannot be made.
  bool Open(const std::string& path, std::string* error);
  std::FILE* stream() const { return stream_; }
  const std::string& path() const { return path_; }
  const std::string& temporary_path() const { return temporary_; }
  // Flushes, closes and renames. False, with the reason, when any write failed.
  bool Commit(std::string* error);
  // Closes and removes the temporary file.
  void Discard();

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
};

// Writes `size` bytes to `path` through a temporary name. False, with the reason, on failure.
bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string* error);

}  // namespace host
