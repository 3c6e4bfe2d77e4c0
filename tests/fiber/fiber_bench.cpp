// Ping-pong between the thread's fiber and one worker: nanoseconds per round trip (two switches). Each
// side switches inside a function of its own that then returns to its caller, as the translated-code
// runtime's slice start and slice end do. Prints its figures; it never fails on them.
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
    std::vector<double> ns;
    for (int run = 0; run < runs; ++run) {
        const double start = bench_thread_seconds();
        for (long i = 0; i < trips; ++i) to_worker();
        const double s = bench_thread_seconds() - start;
        ns.push_back(s * 1e9 / static_cast<double>(trips));
    }
    std::sort(ns.begin(), ns.end());
    std::printf("fiber ping-pong: %.2f ns per round trip of two switches (median of %d runs of %ld; best %.2f)\n",
                ns[ns.size() / 2], runs, trips, ns.front());
    return worker_rounds == static_cast<long>(runs) * trips ? 0 : 1;
}
