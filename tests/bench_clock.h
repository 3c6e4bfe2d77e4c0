// The benchmarks' clock: the calling thread's own processor time, so that time spent waiting for a core
// on a busy machine is not counted (other work still slows the caches). The steady clock stands in
// where the system keeps no such clock.
#pragma once

#include <chrono>
#include <ctime>

inline double bench_thread_seconds(void)
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec t;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0)
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
#endif
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Milliseconds of that clock since start.
inline double bench_ms_since(double start)
{
    return 1000.0 * (bench_thread_seconds() - start);
}
