// DOS file names over the host's folders. DOS does not tell upper from lower case in a name
// (it upper-cases every name it is given), a Linux folder does: DAZAREVI.DAT, dazarevi.dat and
// Dazarevi.Dat are one DOS name and three host files.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The host spelling of `name` that DOS opens, looked up relative to the folder `folder_fd`
// (AT_FDCWD: the process's current directory):
// - `name` itself, when something of that spelling exists (or its lookup fails for another
//   reason than a missing name);
// - else, when the folder part of `name` exists, the entry of that folder whose name equals the
//   last part of `name` but for the case of the letters A-Z; among several such entries the
//   first in byte order, so capitals come first: DAZAREVI.DAT, then Dazarevi.Dat, then
//   dazarevi.dat. The folder part is taken as it is spelt;
// - else `name`, so that the open fails as it would have.
std::string HostSpelling(int folder_fd, std::string_view name);

// `name` as DOS keeps it: the letters a-z upper-cased, everything else as it is.
std::string DosUpperCase(std::string_view name);

// Whether `a` and `b` are one DOS name: equal but for the case of the letters A-Z.
bool SameDosName(std::string_view a, std::string_view b);

}  // namespace platform
