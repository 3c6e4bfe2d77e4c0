#include "fiber.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FIBER_ASAN 1
#endif
#endif

#ifdef FIBER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

struct Fiber {
    ucontext_t context;
    void* mapping;        // stack with a guard page below it; null for a converted thread
    size_t mapping_size;
    void (*proc)(intptr_t);
    intptr_t param;
    const void* stack_bottom;  // what the address sanitizer is told about this fiber's stack
    size_t stack_size;
};

static thread_local Fiber thread_fiber;
static thread_local bool thread_converted;
static thread_local Fiber* running;
static thread_local Fiber* switched_from;

#ifdef FIBER_ASAN
static thread_local void* fake_stack;
#endif

// Tells the address sanitizer about the stack we leave and the one we enter, so that it does not take
// the switch for a stack overflow.
static void switch_begin(Fiber* to)
{
#ifdef FIBER_ASAN
    __sanitizer_start_switch_fiber(&fake_stack, to->stack_bottom, to->stack_size);
#else
    (void)to;
#endif
}

// The sanitizer reports the bounds of the stack we came from; a converted thread's stack is learned so.
static void switch_end(void)
{
#ifdef FIBER_ASAN
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(fake_stack, &bottom, &size);
    if (!switched_from->mapping) {
        switched_from->stack_bottom = bottom;
        switched_from->stack_size = size;
    }
#endif
}

static void fiber_entry(void)
{
    switch_end();
    running->proc(running->param);
    // A start routine that returned would end the thread; nothing may run past it.
    std::abort();
}

Fiber* fiber_convert_thread(void)
{
    if (!thread_converted) {
        thread_converted = true;
        running = &thread_fiber;
    }
    return &thread_fiber;
}

Fiber* fiber_create(size_t stack_size, void (*proc)(intptr_t), intptr_t param)
{
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (stack_size == 0 || stack_size > (size_t(1) << 40))
        return nullptr;
    size_t usable = (stack_size + page - 1) / page * page;
    Fiber* fiber = static_cast<Fiber*>(std::calloc(1, sizeof(Fiber)));
    if (!fiber)
        return nullptr;
    void* mapping = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        std::free(fiber);
        return nullptr;
    }
    // The lowest page faults on touch: an overflowing fiber stops instead of writing into other memory.
    if (mprotect(mapping, page, PROT_NONE) != 0 || getcontext(&fiber->context) != 0) {
        munmap(mapping, usable + page);
        std::free(fiber);
        return nullptr;
    }
    fiber->mapping = mapping;
    fiber->mapping_size = usable + page;
    fiber->proc = proc;
    fiber->param = param;
    fiber->stack_bottom = static_cast<char*>(mapping) + page;
    fiber->stack_size = usable;
    fiber->context.uc_stack.ss_sp = static_cast<char*>(mapping) + page;
    fiber->context.uc_stack.ss_size = usable;
    fiber->context.uc_link = nullptr;
    makecontext(&fiber->context, fiber_entry, 0);
    return fiber;
}

void fiber_delete(Fiber* fiber)
{
    if (!fiber || fiber == &thread_fiber || fiber == running)
        return;
    munmap(fiber->mapping, fiber->mapping_size);
    std::free(fiber);
}

void fiber_switch(Fiber* to)
{
    Fiber* from = running;
    if (to == from)
        return;
    running = to;
    switched_from = from;
    switch_begin(to);
    swapcontext(&from->context, &to->context);
    switch_end();
}
