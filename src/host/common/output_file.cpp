#include "host/common/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "host/common/processors.h"
#include "host/common/write_all.h"

namespace host {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows them (ELOOP after)
constexpr int kMostRenamingThreads = 8;
constexpr off_t kMostComparedBytes = 1 << 20;  // larger files are replaced without a look

std::string Reason(const std::string& path, int error_number) {
  return "cannot write " + path + ": " + std::strerror(error_number);
}

// The folder `path` names a place in: "." for a bare name, "/" for one in the root.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What follows the last slash of `path`: all of it without one.
std::string NameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the link `st` at `path` may be followed by this process under the rule the kernel's
// protected_symlinks applies, whatever that setting says (this code follows links itself, so
// the kernel never asks): in a sticky folder that anyone may write, only a link of this user's
// or of the folder's owner is followed, so that another user cannot point one at a file only
// this user may replace.
bool MayFollow(const std::string& path, const struct stat& st) {
  struct stat dir {};
  if (::stat(FolderOf(path).c_str(), &dir) != 0) return true;  // the walk fails on it as it would
  bool sticky_shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  return !sticky_shared || st.st_uid == ::geteuid() || st.st_uid == dir.st_uid;
}

// `path` with its symbolic links followed to the end (the last target may not exist). False
// with errno when a link cannot be read or there are too many, or EACCES for a link MayFollow
// refuses.
bool FollowLinks(std::string* path) {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (!MayFollow(*path, st)) {
      errno = EACCES;
      return false;
    }
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
    ssize_t n = ::readlink(path->c_str(), target.data(), target.size() - 1);
    if (n < 0) return false;
    std::string next(target.data(), static_cast<std::size_t>(n));
    if (!next.starts_with("/")) next = FolderOf(*path) + "/" + next;
    *path = next;
  }
  errno = ELOOP;
  return false;
}

// The place, or an errno value (positive) when it cannot be one at all.
std::optional<OutputPlace> Locate(const std::string& given, int* error_number) {
  OutputPlace place;
  place.given = given;
  place.path = given;
  if (given.empty()) {
    *error_number = ENOENT;
    return std::nullopt;
  }
  // What the name leads to, as the kernel follows it: a device or FIFO is opened by the name
  // as given, which also reaches what /dev/stdout's /proc link stands for (a pipe, a terminal)
  // when the link's text names nothing.
  struct stat st {};
  bool exists = ::stat(given.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    *error_number = errno;
    return std::nullopt;
  }
  bool direct = exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
  std::string followed = given;  // a device or FIFO is opened by its name, through its links
  if (!FollowLinks(direct ? &followed : &place.path)) {
    *error_number = errno;
    return std::nullopt;
  }
  struct stat target {};
  if (exists && !direct &&
      (::stat(place.path.c_str(), &target) != 0 || target.st_ino != st.st_ino ||
       target.st_dev != st.st_dev)) {
    *error_number = ENOENT;  // a link to a file that has no name (deleted, a /proc link)
    return std::nullopt;
  }
  place.exists = exists;
  place.device = exists ? st.st_dev : 0;
  place.inode = exists ? st.st_ino : 0;
  place.kind = direct ? OutputKind::kDirect : OutputKind::kReplaced;
  place.folder = FolderOf(place.path);
  place.name = NameOf(place.path);
  struct stat folder {};
  if (::stat(place.folder.c_str(), &folder) != 0) {
    *error_number = errno;
    return std::nullopt;
  }
  if (!S_ISDIR(folder.st_mode)) {
    *error_number = ENOTDIR;
    return std::nullopt;
  }
  place.folder_device = folder.st_dev;
  place.folder_inode = folder.st_ino;
  if (place.name.empty() || place.name == "." || place.name == "..") {
    *error_number = EISDIR;  // "name/", ".": the folder itself
    return std::nullopt;
  }
  return place;
}

mode_t FileType(const OutputPlace& place) {
  struct stat st {};
  return ::stat(place.path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Eight characters from [0-9a-z], different in every process and on every call.
std::string UniqueSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 random(std::random_device{}() ^
                                      (static_cast<std::uint64_t>(::getpid()) << 32));
  std::uint64_t value = random() ^ counter.fetch_add(1);
  std::string suffix;
  for (int i = 0; i < 8; ++i, value /= 36)
    suffix += "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36];
  return suffix;
}

}  // namespace

std::optional<OutputPlace> ResolveOutput(const std::string& path, std::string* error) {
  if (path == kStandardOutputName) {
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) != 0) {
      if (error != nullptr) *error = Reason("standard output", errno);
      return std::nullopt;
    }
    OutputPlace place;
    place.given = "standard output";
    place.path = path;
    place.kind = OutputKind::kDirect;
    place.exists = true;
    place.device = st.st_dev;
    place.inode = st.st_ino;
    return place;
  }
  int error_number = 0;
  std::optional<OutputPlace> place = Locate(path, &error_number);
  if (!place) {
    if (error != nullptr) *error = Reason(path, error_number);
    return std::nullopt;
  }
  if (place->exists) {
    mode_t type = FileType(*place);
    if (type == S_IFDIR) {
      if (error != nullptr) *error = "cannot write " + path + ": it is a folder";
      return std::nullopt;
    }
    if (type != S_IFREG && type != S_IFCHR && type != S_IFIFO) {
      if (error != nullptr)
        *error = "cannot write " + path + ": not a file, a character device or a FIFO";
      return std::nullopt;
    }
    struct stat st {};
    if (place->kind == OutputKind::kReplaced && ::lstat(place->path.c_str(), &st) == 0 &&
        !MayReplaceIn(place->folder, st)) {
      if (error != nullptr) *error = Reason(path, errno);  // the rename would fail after the run
      return std::nullopt;
    }
  }
  return place;
}

std::optional<OutputPlace> ResolveOutputFolder(const std::string& path, std::string* error) {
  int error_number = 0;
  // "frames/" names the folder "frames", made if missing, as it does everywhere.
  std::string named = path;
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  std::optional<OutputPlace> place = Locate(named, &error_number);
  if (place) place->given = path;
  if (!place && error_number == EISDIR) {
    // "frames/" or ".": the folder named by its own path.
    std::error_code code;
    std::filesystem::path canonical = std::filesystem::canonical(path, code);
    if (!code) place = Locate(canonical.string(), &error_number);
    if (place) place->given = path;
  }
  if (!place) {
    if (error != nullptr)
      *error = "cannot make the frames folder " + path + ": " + std::strerror(error_number);
    return std::nullopt;
  }
  if (place->exists && FileType(*place) != S_IFDIR) {
    if (error != nullptr) *error = "cannot make the frames folder " + path + ": not a folder";
    return std::nullopt;
  }
  place->kind = OutputKind::kReplaced;
  return place;
}

bool SamePlace(const OutputPlace& a, const OutputPlace& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) return a.device == b.device && a.inode == b.inode;
  return a.folder_device == b.folder_device && a.folder_inode == b.folder_inode && a.name == b.name;
}

int CreateTemporary(const std::string& folder, std::string* path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder + "/.vorintro-" + UniqueSuffix();
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *path = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Open(const OutputPlace& place, std::string* error, const std::atomic<bool>* stop) {
  Discard();
  place_ = place;
  stop_ = stop;
  finished_ = false;
  write_errno_ = 0;
  if (place.path == kStandardOutputName) {
    fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  } else if (place.kind == OutputKind::kDirect) {
    fd_ = ::open(place.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } else {
    FatalSignalsWait made_and_noted;  // no moment between the two for a signal to miss it
    fd_ = CreateTemporary(place.folder, &temporary_);
    if (fd_ >= 0)
      temporary_guard_ = FatalSignalTemporary(temporary_, FatalSignalTemporary::Kind::kFile);
    struct stat st {};
    if (fd_ >= 0 && place.exists && ::stat(place.path.c_str(), &st) == 0) {
      ::fchmod(fd_, st.st_mode & 07777);  // the replaced file's permissions carry over
    }
  }
  if (fd_ < 0) {
    if (error != nullptr) *error = Reason(place.given, errno);
    temporary_.clear();
    return false;
  }
  buffer_.reserve(kDefaultBufferBytes);
  return true;
}

void OutputFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0 || write_errno_ != 0) return;
  const char* bytes = static_cast<const char*>(data);
  if (buffer_.size() + size > buffer_.capacity()) Flush();
  if (size >= buffer_.capacity()) {
    WriteOut(bytes, size);
  } else {
    buffer_.insert(buffer_.end(), bytes, bytes + size);
  }
}

void OutputFile::SetBufferSize(std::size_t bytes) {
  Flush();
  buffer_.reserve(bytes);
}

void OutputFile::Flush() {
  if (!buffer_.empty()) WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
}

// Every byte, or the first failure kept. A write that a signal cut short (a full pipe's reader
// does not read) gives up when the stop flag is set, instead of waiting again.
void OutputFile::WriteOut(const char* bytes, std::size_t size) {
  while (size > 0 && write_errno_ == 0) {
    ssize_t n = ::write(fd_, bytes, size);
    bool stopped = stop_ != nullptr && stop_->load();
    if (n < 0 && errno == EINTR && !stopped) continue;
    if (n < 0) {
      write_errno_ = errno;
    } else if (n == 0) {
      write_errno_ = EIO;
    } else {
      bytes += n;
      size -= static_cast<std::size_t>(n);
      if (size > 0 && stopped) write_errno_ = EINTR;
    }
  }
}

bool OutputFile::Finish(std::string* error) {
  if (fd_ < 0) {
    if (error != nullptr) *error = "internal: finishing " + place_.given + " that is not open";
    return false;
  }
  Flush();
  if (::close(fd_) != 0 && write_errno_ == 0 && errno != EINTR) write_errno_ = errno;
  fd_ = -1;
  if (write_errno_ != 0) {
    if (error != nullptr) *error = Reason(place_.given, write_errno_);
    Discard();
    return false;
  }
  finished_ = true;
  return true;
}

bool OutputFile::Publish(std::string* error) {
  if (!finished_) {
    if (error != nullptr) *error = "internal: publishing " + place_.given + " unfinished";
    return false;
  }
  if (temporary_.empty()) return true;  // a device or FIFO: written already
  if (std::rename(temporary_.c_str(), place_.path.c_str()) != 0) {
    if (error != nullptr) *error = Reason(place_.given, errno);
    Discard();
    return false;
  }
  temporary_.clear();
  temporary_guard_.Release();
  return true;
}

bool OutputFile::Commit(std::string* error) {
  return Finish(error) && Publish(error);
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  temporary_guard_.Release();
  finished_ = false;
}

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string* error) {
  std::optional<OutputPlace> place = ResolveOutput(path, error);
  if (!place) return false;
  OutputFile file;
  if (!file.Open(*place, error)) return false;
  file.Write(data, size);
  return file.Commit(error);
}

bool WriteNewFile(const std::string& path, const void* data, std::size_t size, std::string* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && WriteAll(fd, data, size);
  int saved = errno;
  if (fd >= 0 && ::close(fd) != 0 && ok && errno != EINTR) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    if (error != nullptr) *error = Reason(path, saved);
    if (fd >= 0) ::unlink(path.c_str());
  }
  return ok;
}

bool MayReplaceIn(const std::string& folder, const struct stat& st) {
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0 || (dir.st_mode & S_ISVTX) == 0) return true;
  uid_t me = ::geteuid();
  if (me == 0 || st.st_uid == me || dir.st_uid == me) return true;
  errno = EPERM;
  return false;
}

StagedFolder::~StagedFolder() {
  Discard();
}

bool StagedFolder::Open(const OutputPlace& folder, NameRule sequence, std::string* error) {
  Discard();
  folder_ = folder.path;
  sequence_ = sequence;
  made_folder_ = false;
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, code)) {
    std::string name = entry.path().filename().string();
    struct stat st {};
    if (!sequence_(name) || ::lstat(entry.path().c_str(), &st) != 0) continue;
    const char* why = S_ISDIR(st.st_mode)          ? "it is a folder"
                      : !MayReplaceIn(folder_, st) ? std::strerror(EPERM)
                                                   : nullptr;
    if (why != nullptr) {
      if (error != nullptr) *error = "cannot replace " + folder.given + "/" + name + ": " + why;
      return false;
    }
  }
  FatalSignalsWait made_and_noted;  // no moment between a mkdir and its note for a signal
  if (!folder.exists) {
    if (::mkdir(folder_.c_str(), 0777) == 0) {
      made_folder_ = true;
      made_guard_ = FatalSignalTemporary(folder_, FatalSignalTemporary::Kind::kEmptyFolder);
    } else if (errno != EEXIST) {
      if (error != nullptr)
        *error = "cannot make the frames folder " + folder.given + ": " + std::strerror(errno);
      return false;
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder_ + "/.vorintro-" + UniqueSuffix();
    if (::mkdir(candidate.c_str(), 0777) == 0) {
      staging_ = candidate;
      staging_guard_ = FatalSignalTemporary(staging_, FatalSignalTemporary::Kind::kFolder);
      return true;
    }
    if (errno != EEXIST) break;
  }
  if (error != nullptr)
    *error = "cannot write into the frames folder " + folder.given + ": " + std::strerror(errno);
  Discard();
  return false;
}

namespace {

// Whether `staged` holds exactly what the regular file `target` holds, with the same owner and
// permissions, so that the target may stay as it is and the staged copy go. (A FIFO at the
// target is not waited on; a link there is not followed.)
bool SameFile(const std::string& staged, const std::string& target) {
  int a = ::open(staged.c_str(), O_RDONLY | O_CLOEXEC);
  int b = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat sa {
  }, sb{};
  bool same = a >= 0 && b >= 0 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 &&
              S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) && sa.st_size == sb.st_size &&
              sa.st_size <= kMostComparedBytes && (sa.st_mode & 07777) == (sb.st_mode & 07777) &&
              sa.st_uid == sb.st_uid && sa.st_gid == sb.st_gid;
  if (same) {
    std::vector<char> x(static_cast<std::size_t>(sa.st_size)), y(x.size());
    auto read_all = [](int fd, std::vector<char>& into) {
      std::size_t got = 0;
      while (got < into.size()) {
        ssize_t n = ::read(fd, into.data() + got, into.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
      }
      return true;
    };
    same = read_all(a, x) && read_all(b, y) && x == y;
  }
  if (a >= 0) ::close(a);
  if (b >= 0) ::close(b);
  return same;
}

// Moves each of `names` from folder `from` to folder `to`; false, with the name and errno, at
// the first that fails (those before it moved).
bool MoveAll(const std::string& from, const std::string& to, const std::vector<std::string>& names,
             std::string* failed) {
  for (const std::string& name : names) {
    if (std::rename((from + "/" + name).c_str(), (to + "/" + name).c_str()) != 0) {
      *failed = to + "/" + name;
      return false;
    }
  }
  return true;
}

// Removes the files of `folder`, then the folder, on a few threads: removing a file frees its
// blocks, which costs more than the unlink itself, and the file system frees several files' at
// once.
void RemoveFolderOfFiles(const std::string& folder, const std::vector<std::string>& names) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < names.size();) ::unlink((folder + "/" + names[i]).c_str());
  };
  int threads = std::min(UsableProcessors(), kMostRenamingThreads);
  std::vector<std::thread> helpers;
  for (int i = 1; i < threads && static_cast<std::size_t>(i) * 64 < names.size(); ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  ::rmdir(folder.c_str());
}

std::vector<std::string> Names(const std::string& folder, StagedFolder::NameRule rule,
                               std::error_code& code) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
    std::string name = entry.path().filename().string();
    if (rule == nullptr || rule(name)) names.push_back(name);
  }
  return names;
}

// A lock on a folder (flock) while it lives.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // and with it the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

}  // namespace

bool StagedFolder::Publish(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    Discard();
    return false;
  };
  std::error_code code;
  std::vector<std::string> fresh = Names(staging_, nullptr, code);
  if (code) return fail("cannot read " + staging_ + ": " + code.message());
  FolderLock lock(folder_);
  std::vector<std::string> earlier = Names(folder_, sequence_, code);
  if (code) return fail("cannot read " + folder_ + ": " + code.message());
  std::string aside;
  for (int attempt = 0; attempt < 100 && aside.empty(); ++attempt) {
    std::string candidate = folder_ + "/.vorintro-" + UniqueSuffix();
    if (::mkdir(candidate.c_str(), 0700) == 0) aside = candidate;
    if (aside.empty() && errno != EEXIST) break;
  }
  if (aside.empty()) return fail(Reason(folder_, errno));
  // A file already there as this run wrote it (a run recorded again) stays, and its staged
  // copy, whose blocks are mostly not even allocated yet, goes instead.
  std::set<std::string> kept, earlier_names(earlier.begin(), earlier.end());
  std::vector<std::string> moving_in, moving_aside;
  for (const std::string& name : fresh) {
    std::string staged = staging_ + "/" + name;
    if (earlier_names.count(name) != 0 && SameFile(staged, folder_ + "/" + name) &&
        ::unlink(staged.c_str()) == 0) {
      kept.insert(name);
    } else {
      moving_in.push_back(name);
    }
  }
  for (const std::string& name : earlier) {
    if (kept.count(name) == 0) moving_aside.push_back(name);
  }
  std::string failed;
  bool ok = MoveAll(folder_, aside, moving_aside, &failed);
  int saved = errno;
  if (ok) {
    ok = MoveAll(staging_, folder_, moving_in, &failed);
    saved = errno;
    if (!ok) {
      std::string ignored;
      MoveAll(folder_, staging_, moving_in, &ignored);  // those that went in come out again
    }
  }
  if (!ok) {
    std::string ignored;
    MoveAll(aside, folder_, Names(aside, nullptr, code), &ignored);
    ::rmdir(aside.c_str());
    return fail(Reason(failed, saved));
  }
  RemoveFolderOfFiles(aside, moving_aside);
  ::rmdir(staging_.c_str());
  staging_.clear();
  staging_guard_.Release();
  made_folder_ = false;
  made_guard_.Release();
  return true;
}

void StagedFolder::Discard() {
  if (!staging_.empty()) {
    std::error_code code;
    std::filesystem::remove_all(staging_, code);
    staging_.clear();
    staging_guard_.Release();
  }
  if (made_folder_) ::rmdir(folder_.c_str());  // only when empty
  made_folder_ = false;
  made_guard_.Release();
}

}  // namespace host
