// How many processors this process may run its threads on.
#pragma once

namespace tbd {

// The processors of the process's affinity mask where the system has one (Linux, Windows),
// else the machine's count; at least 1.
unsigned AvailableCpus();

}  // namespace tbd
