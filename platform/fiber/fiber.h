// Stackful coroutines for the translated-code runtime: Windows fibers on Windows, our own on Linux.
// Exactly one fiber of a thread runs at a time; control moves only through fiber_switch.
#pragma once

#include <cstddef>
#include <cstdint>

struct Fiber;

// Makes the calling thread a fiber, or returns the fiber it already is. Null on failure.
Fiber* fiber_convert_thread(void);

// A new fiber that, when first switched to, runs proc(param) on a stack of stack_size bytes.
// proc must never return. Null when the stack or the fiber cannot be made.
Fiber* fiber_create(size_t stack_size, void (*proc)(intptr_t), intptr_t param);

// Frees a fiber that is not running.
void fiber_delete(Fiber* fiber);

// Suspends the running fiber and resumes the given one; returns when some fiber switches back.
void fiber_switch(Fiber* to);
