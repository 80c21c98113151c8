/*
 * Counts the usable processors once, on the first call, and keeps that number, so later affinity
 * changes go unseen.
 */
#include "processors.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

unsigned AvailableProcessors() {
    static const unsigned available = [] {
        unsigned count = std::thread::hardware_concurrency();
#if defined(__linux__)
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0) {
            count = static_cast<unsigned>(CPU_COUNT(&set));
        }
#endif
        // hardware_concurrency returns 0 where it cannot tell.
        return std::max(1u, count);
    }();
    return available;
}

unsigned ProcessorsBesideConversion() {
    // Raising to 3 first keeps the unsigned subtraction from wrapping: 1 gives 1, 8 gives 6.
    return std::max(3u, AvailableProcessors()) - 2;
}
