// Where this build's or this installation's own DAZAREVI.DAT lies: a folder that `--dir` can
// name to play it. Two folders are compiled in, both from CMake: the build folder, where the
// build writes the data file (VORINTRO_BUILD_DATADIR), and the installation's data folder
// (the cache variable VORINTRO_INSTALL_DATADIR, by default <prefix>/share/vorintro). Each
// counts only when the file is there when asked: a program moved away from its build folder,
// or a build that was never installed, names no folder that does not hold the file.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#ifndef VORINTRO_BUILD_DATADIR
#define VORINTRO_BUILD_DATADIR ""
#endif
#ifndef VORINTRO_INSTALL_DATADIR
#define VORINTRO_INSTALL_DATADIR ""
#endif

namespace host {

inline constexpr char kDataFileName[] = "DAZAREVI.DAT";

// True when `folder` holds a regular file DAZAREVI.DAT (spelt so; following symbolic links).
inline bool HoldsDataFile(const std::string& folder) {
  if (folder.empty()) return false;
  struct stat info {};
  std::string path = folder + "/" + kDataFileName;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder of the program's own data file: the build folder when it holds one, else the
// installation's data folder when it holds one, else empty.
inline std::optional<std::string> OwnDataDir() {
  for (const char* folder : {VORINTRO_BUILD_DATADIR, VORINTRO_INSTALL_DATADIR}) {
    if (HoldsDataFile(folder)) return std::string(folder);
  }
  return std::nullopt;
}

}  // namespace host
