/*
 * Counts the bits of the Linux affinity mask, or else asks the standard library.
 */
#include "processors_available.h"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

unsigned processors_available() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails when the kernel's mask outgrows cpu_set_t; the fallback below then answers.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    return std::thread::hardware_concurrency();  // 0 when unknown
}
