/*
 * Fills gaps among the three standard descriptors and raises the soft limit on open files as far
 * as a run needs and the hard limit permits.
 */
#include "host/common/descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace host {

void OpenMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is this one, the lower ones being open.
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

bool EnsureDescriptorLimit(int needed, std::string* error) {
  rlimit limit{};
  // A limit that cannot be read does not stop the run.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;
  auto wanted = static_cast<rlim_t>(needed);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    rlimit raised = limit;
    // Needing 64 with a soft limit of 20 and a hard one of 50 raises the soft limit to 50; the
    // test below still fails and reports 50.
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return true;
  if (error != nullptr) {
    *error = "the limit on open files (ulimit -n " + std::to_string(limit.rlim_cur) +
             ") is too low: a run needs " + std::to_string(needed);
  }
  return false;
}

}  // namespace host
