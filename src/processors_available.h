// How many processors this process may run on, for the choice of worker threads.
#pragma once

// The processors of the process's affinity mask (taskset), not those of the machine; where the
// system has no such mask, the machine's count; 0 when unknown.
unsigned processors_available();
