// The calling thread's own CPU time: the simulator serves on other threads,
// so this is what the service's side of a benchmark costs.
#pragma once

#include <time.h>

inline double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
