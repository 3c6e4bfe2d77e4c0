#include "fiber.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#ifdef FIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

// A new fiber's first switch jumps here with the fiber's record in rsi and its stack 16-byte aligned,
// so that the call leaves the start function as the ABI wants.
extern "C" void fiber_start_trampoline(void);
extern "C" [[noreturn]] __attribute__((used)) void fiber_start(void);

asm(R"(
    .pushsection .text
    .globl fiber_start_trampoline
    .type fiber_start_trampoline, @function
fiber_start_trampoline:
    call fiber_start
    ud2
    .size fiber_start_trampoline, .-fiber_start_trampoline
    .popsection
)");

struct Fiber {
    FiberRegs regs;       // first: the inline switch sees a Fiber as its registers
    void* mapping;        // stack with a guard page below it; null for a converted thread
    size_t mapping_size;
    void (*proc)(intptr_t);
    intptr_t param;
    const void* stack_bottom;  // what the address sanitizer is told about this fiber's stack
    size_t stack_size;
};

__thread FiberRegs* fiber_running_regs;

static thread_local Fiber thread_fiber;
static thread_local bool thread_converted;

static Fiber* running_fiber(void)
{
    return reinterpret_cast<Fiber*>(fiber_running_regs);
}

#ifdef FIBER_ASAN
static thread_local void* fake_stack;
static thread_local Fiber* switched_from;

// Tells the address sanitizer about the stack we leave and the one we enter, so that it does not take
// the switch for a stack overflow.
void fiber_asan_leave(FiberRegs* from, FiberRegs* to)
{
    switched_from = reinterpret_cast<Fiber*>(from);
    const Fiber* fiber = reinterpret_cast<const Fiber*>(to);
    __sanitizer_start_switch_fiber(&fake_stack, fiber->stack_bottom, fiber->stack_size);
}

// The sanitizer reports the bounds of the stack we came from; a converted thread's stack is learned so.
void fiber_asan_arrive(void)
{
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(fake_stack, &bottom, &size);
    if (!switched_from->mapping) {
        switched_from->stack_bottom = bottom;
        switched_from->stack_size = size;
    }
}
#endif

extern "C" __attribute__((used)) void fiber_start(void)
{
#ifdef FIBER_ASAN
    fiber_asan_arrive();
#endif
    Fiber* self = running_fiber();
    self->proc(self->param);
    // A start routine that returned would end the thread; nothing may run past it.
    std::abort();
}

Fiber* fiber_convert_thread(void)
{
    if (!thread_converted) {
        thread_converted = true;
        fiber_running_regs = &thread_fiber.regs;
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
    uintptr_t top = reinterpret_cast<uintptr_t>(mapping) + page + usable;
    fiber->regs.sp = reinterpret_cast<void*>(top - 16);
    fiber->regs.resume = reinterpret_cast<void*>(fiber_start_trampoline);
    fiber->regs.bp = nullptr;
    return fiber;
}

void fiber_delete(Fiber* fiber)
{
    if (!fiber || fiber == &thread_fiber || fiber == running_fiber())
        return;
    munmap(fiber->mapping, fiber->mapping_size);
    std::free(fiber);
}
