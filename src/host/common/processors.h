// How many processors this process may run on: its affinity mask's (taskset, cgroups' cpusets),
// else the machine's, at least one. Threads of work are counted from it.
#pragma once

namespace host {

int UsableProcessors();

}  // namespace host
