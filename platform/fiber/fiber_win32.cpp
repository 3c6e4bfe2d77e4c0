#include "fiber.h"

#include <windows.h>

#include <cstdlib>

struct Fiber {
    void* handle;
    void (*proc)(intptr_t);
    intptr_t param;
};

static thread_local Fiber thread_fiber;

static VOID CALLBACK fiber_entry(LPVOID arg)
{
    Fiber* self = static_cast<Fiber*>(arg);
    self->proc(self->param);
    // A start routine that returned would end the thread; nothing may run past it.
    std::abort();
}

// mingw-w64's GetCurrentFiber reads the thread block through a zero-length array, which GCC's bounds
// analysis flags; the read itself is the documented way to find the running fiber.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
Fiber* fiber_convert_thread(void)
{
    if (!thread_fiber.handle)
        thread_fiber.handle = IsThreadAFiber() ? GetCurrentFiber() : ConvertThreadToFiber(nullptr);
    return thread_fiber.handle ? &thread_fiber : nullptr;
}
#pragma GCC diagnostic pop

Fiber* fiber_create(size_t stack_size, void (*proc)(intptr_t), intptr_t param)
{
    Fiber* fiber = static_cast<Fiber*>(std::calloc(1, sizeof(Fiber)));
    if (!fiber)
        return nullptr;
    fiber->proc = proc;
    fiber->param = param;
    fiber->handle = CreateFiber(stack_size, fiber_entry, fiber);
    if (!fiber->handle) {
        std::free(fiber);
        return nullptr;
    }
    return fiber;
}

void fiber_delete(Fiber* fiber)
{
    if (!fiber || fiber == &thread_fiber)
        return;
    DeleteFiber(fiber->handle);
    std::free(fiber);
}

void fiber_switch(Fiber* to)
{
    SwitchToFiber(to->handle);
}
