// Files the recorder writes for people, and the places they go.
//
// A place is worked out before the run (ResolveOutput), so that a bad one costs no work:
// symbolic links are followed, and the target is the output; a regular file or a new name is
// written under a unique temporary name in the target's own folder (created exclusively, and
// short: ".vorintro-" and eight characters, so that a name as long as the system allows still
// has room) and renamed over the target when complete, so that no half-written file ever stands
// under the finished name and two recorders never share a temporary; a character device or a
// FIFO is written directly, in order, since renaming a file over it would replace it; anything
// else (a folder, a socket, a block device) is refused.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "host/common/fatal_signals.h"

namespace host {

enum class OutputKind {
  kReplaced,  // a regular file or a new name: temporary, then rename
  kDirect,    // a character device or a FIFO: written as it comes
};

struct OutputPlace {
  std::string given;         // the name as the user gave it, for messages
  std::string path;          // with the links followed
  std::string folder, name;  // `path` split at its last slash ("." for no folder)
  OutputKind kind = OutputKind::kReplaced;
  bool exists = false;
  // Who it is: the file's device and inode when it exists, else its folder's (and `name`).
  dev_t device = 0;
  ino_t inode = 0;
  dev_t folder_device = 0;
  ino_t folder_inode = 0;
};

// The name that stands for standard output, as tools take it: written directly, in order.
inline constexpr char kStandardOutputName[] = "-";

// The place `path` names (`-`: standard output), or empty with "cannot write PATH: reason" in
// `error`.
std::optional<OutputPlace> ResolveOutput(const std::string& path, std::string* error);
// The same place for a folder the recorder fills (the frames): an existing folder or a new
// name in an existing folder.
std::optional<OutputPlace> ResolveOutputFolder(const std::string& path, std::string* error);
// Whether two places are one file (or one new name), whatever names lead there.
bool SamePlace(const OutputPlace& a, const OutputPlace& b);

// Creates a new empty file of a unique temporary name in `folder`, exclusively, with the
// permissions a new file gets; its descriptor, with the name in `path`, or -1 and errno.
int CreateTemporary(const std::string& folder, std::string* path);

// One output file being written. Open makes the temporary (or opens the device or FIFO);
// Finish closes it and checks that every write went through; Publish renames it into place.
// A file that is not published is removed by Discard and by the destructor.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False, with "cannot write PATH: reason" in `error`, when it cannot be made or opened. A
  // write that a signal interrupts gives up (as a failure) when `stop`, if given, is set.
  bool Open(const OutputPlace& place, std::string* error, const std::atomic<bool>* stop = nullptr);
  bool is_open() const { return fd_ >= 0; }
  const OutputPlace& place() const { return place_; }
  // Buffered writes; the first failure is kept for Finish.
  void Write(const void* data, std::size_t size);
  void SetBufferSize(std::size_t bytes);
  // Flushes and closes. False, with "cannot write PATH: reason", when any write failed.
  bool Finish(std::string* error);
  // Gives a finished temporary its name. False, with the reason, when the rename fails.
  bool Publish(std::string* error);
  // Finish and Publish.
  bool Commit(std::string* error);
  // Closes and removes the temporary (what went to a device or FIFO stays written).
  void Discard();

 private:
  static constexpr std::size_t kDefaultBufferBytes = 64 * 1024;
  void Flush();
  void WriteOut(const char* bytes, std::size_t size);

  OutputPlace place_;
  std::string temporary_;
  FatalSignalTemporary temporary_guard_;
  int fd_ = -1;
  std::vector<char> buffer_;
  const std::atomic<bool>* stop_ = nullptr;
  int write_errno_ = 0;
  bool finished_ = false;
};

// Writes `size` bytes to `path` through a temporary name. False, with the reason, on failure.
bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string* error);

// Writes `size` bytes to a new file `path` (which must not exist). False, with the reason.
bool WriteNewFile(const std::string& path, const void* data, std::size_t size, std::string* error);

// A folder the recorder fills with a numbered sequence of files (the frames), such that only a
// complete sequence ever stands in it: the files are written into a hidden folder of their own
// inside it, and moved out by Publish; a failed run removes that folder (and the folder itself
// when this run made it and it is empty), and what was there before stays as it was.
class StagedFolder {
 public:
  // Which names of the folder belong to a sequence (an earlier run's are replaced by this one's).
  using NameRule = bool (*)(const std::string& name);

  StagedFolder() = default;
  ~StagedFolder();
  StagedFolder(const StagedFolder&) = delete;
  StagedFolder& operator=(const StagedFolder&) = delete;

  // Makes `folder` if need be and the hidden folder in it. False, with the reason, also when a
  // file of the earlier sequence there could not be replaced (a folder of such a name, another
  // user's file in a sticky folder), so that this is known before any work.
  bool Open(const OutputPlace& folder, NameRule sequence, std::string* error);
  // Where the files are written until Publish.
  const std::string& staging() const { return staging_; }
  // Puts this run's sequence in place of the earlier one, whole: under a lock on the folder, so
  // that recorders publishing into one folder at once leave one run's sequence, the earlier
  // files are moved aside, the new ones in, and the earlier ones removed; a failure on the way
  // puts the earlier ones back. False, with the reason.
  bool Publish(std::string* error);
  void Discard();

 private:
  std::string folder_, staging_;
  FatalSignalTemporary staging_guard_, made_guard_;
  NameRule sequence_ = nullptr;
  bool made_folder_ = false;
};

// Whether this process may replace or remove the existing entry `st` of `folder`: not in a
// sticky folder (as /tmp) when neither the entry nor the folder is this user's (and this user
// is not root). False, with errno EPERM, when it may not.
bool MayReplaceIn(const std::string& folder, const struct stat& st);

}  // namespace host
