// Ping-pong between the thread's fiber and one worker: nanoseconds per round trip (two switches), on the
// thread's processor time. The worker switches back from inside a function of its own that then
// returns, as a CPU fiber does from rc_yield. The scheduler switches as the translated-code runtime's
// frame loop does, straight from its loop; and, for comparison, from inside a function of its own too.
// Prints its figures; it never fails on them.
//
//   fiber_bench [ROUND_TRIPS [RUNS]]
#include "../bench_clock.h"
#include "fiber.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

Fiber* scheduler;
Fiber* worker;
volatile long worker_rounds;

__attribute__((noinline)) void to_worker(void)
{
    fiber_switch(worker);
}

__attribute__((noinline)) void to_scheduler(void)
{
    fiber_switch(scheduler);
}

[[noreturn]] void worker_proc(intptr_t)
{
    for (;;) {
        worker_rounds = worker_rounds + 1;
        to_scheduler();
    }
}

// Median and best nanoseconds per round trip of `runs` runs of `trips`.
template <typename Trip>
void measure(const char* how, long trips, int runs, Trip trip)
{
    std::vector<double> ns;
    for (int run = 0; run < runs; ++run) {
        const double start = bench_thread_seconds();
        for (long i = 0; i < trips; ++i) trip();
        ns.push_back((bench_thread_seconds() - start) * 1e9 / static_cast<double>(trips));
    }
    std::sort(ns.begin(), ns.end());
    std::printf("  %-44s %6.2f ns per round trip (median of %d runs of %ld; best %.2f)\n", how, ns[ns.size() / 2],
                runs, trips, ns.front());
}

}  // namespace

int main(int argc, char** argv)
{
    const long trips = argc > 1 ? std::atol(argv[1]) : 5000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    if (trips <= 0) {
        std::fprintf(stderr, "usage: fiber_bench [ROUND_TRIPS > 0 [RUNS]]\n");
        return 2;
    }
    scheduler = fiber_convert_thread();
    worker = scheduler ? fiber_create(0x10000, worker_proc, 0) : nullptr;
    if (!worker) {
        std::fprintf(stderr, "cannot create the fibers\n");
        return 1;
    }
    std::printf("fiber ping-pong, two switches a round trip:\n");
    measure("scheduler switching from its loop", trips, runs, [] { fiber_switch(worker); });
    measure("scheduler switching inside a call", trips, runs, [] { to_worker(); });
    return worker_rounds == 2L * runs * trips ? 0 : 1;
}
