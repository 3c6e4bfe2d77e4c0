#include "fiber.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#if !defined(__x86_64__)
#error "The fiber switch is written for x86-64"
#endif

#if defined(__SANITIZE_ADDRESS__)
#define FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FIBER_ASAN 1
#endif
#endif

#ifdef FIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

// Switching saves the callee-saved registers on the running stack, stores the stack pointer through the
// first argument and continues on the second. ucontext would also save and restore the signal mask, a
// system call each way, at two switches per CPU time slice.
extern "C" void fiber_swap_stacks(void** save_sp, void* load_sp);
extern "C" void fiber_start_trampoline(void);
extern "C" [[noreturn]] __attribute__((used)) void fiber_start(void);

asm(R"(
    .text
    .globl fiber_swap_stacks
    .type fiber_swap_stacks, @function
fiber_swap_stacks:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size fiber_swap_stacks, .-fiber_swap_stacks

    .globl fiber_start_trampoline
    .type fiber_start_trampoline, @function
fiber_start_trampoline:
    call fiber_start
    ud2
    .size fiber_start_trampoline, .-fiber_start_trampoline
)");

struct Fiber {
    void* sp;             // saved stack pointer while suspended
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

extern "C" __attribute__((used)) void fiber_start(void)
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
    if (mprotect(mapping, page, PROT_NONE) != 0) {
        munmap(mapping, usable + page);
        std::free(fiber);
        return nullptr;
    }
#ifdef FIBER_ASAN
    // A deleted fiber's frames stay marked in the sanitizer's shadow; the new stack may reuse the range.
    __asan_unpoison_memory_region(static_cast<char*>(mapping) + page, usable);
#endif
    fiber->mapping = mapping;
    fiber->mapping_size = usable + page;
    fiber->proc = proc;
    fiber->param = param;
    fiber->stack_bottom = static_cast<char*>(mapping) + page;
    fiber->stack_size = usable;

    // The first switch pops six zeroed registers and returns into the trampoline, which must find the
    // stack 16-byte aligned so that its call leaves the start function as the ABI wants.
    uintptr_t top = reinterpret_cast<uintptr_t>(mapping) + page + usable;
    void** sp = reinterpret_cast<void**>(top - 16);
    *--sp = reinterpret_cast<void*>(fiber_start_trampoline);
    for (int k = 0; k < 6; ++k)
        *--sp = nullptr;
    fiber->sp = sp;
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
    fiber_swap_stacks(&from->sp, to->sp);
    switch_end();
}
