// Where this build's or this installation's own DAZAREVI.DAT lies, found from the running
// program's own file (/proc/self/exe), so that nothing names a folder of the machine that built
// it: the program's own folder (the build folder, where the build writes the data file beside
// the programs), else the installation's data folder at the path from the programs' folder that
// CMake worked out (VORINTRO_DATADIR_FROM_BINDIR: `../share/vorintro` from `bin` or `games`),
// which holds wherever the prefix or DESTDIR puts the installation and after it is moved. Each
// counts only when the file is there when asked.
#pragma once

#include <optional>
#include <string>

#ifndef VORINTRO_DATADIR_FROM_BINDIR
#define VORINTRO_DATADIR_FROM_BINDIR ""
#endif

namespace host {

inline constexpr char kDataFileName[] = "DAZAREVI.DAT";

// True when `folder` holds a regular file DAZAREVI.DAT (spelt so; following symbolic links).
bool HoldsDataFile(const std::string& folder);

// The folder of the program's own data file, as an absolute normalised path; empty when
// neither folder holds it (or the program's own file cannot be found).
std::optional<std::string> OwnDataDir();

}  // namespace host
