/*
 * Counts the CPUs in the calling thread's affinity mask, else asks the standard library.
 */
#include "usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    // hardware_concurrency may return 0 when it cannot tell, hence the floor of 1.
    return std::max(std::thread::hardware_concurrency(), 1u);
}
