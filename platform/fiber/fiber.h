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
#if defined(_WIN32)
void fiber_switch(Fiber* to);
#else
inline void fiber_switch(Fiber* to);
#endif

#if !defined(_WIN32)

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

// The switch is inline in its callers and transfers control by a jump to where the other fiber left
// off, so it makes no call and no return of its own. A switch inside a call that later returns costs
// the processor one mispredicted return on each side (its return predictor holds the other fiber's
// call); a switch made by calling a switching function and returning from it costs two or three.
struct FiberRegs {
    void* sp;      // stack pointer while suspended
    void* resume;  // where the fiber continues when switched to
    void* bp;      // its frame pointer, which a frame-pointer build cannot name as clobbered
};

#if defined(__AVX512F__)
#define FIBER_CLOBBERS_AVX512 , "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", \
    "xmm24", "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31", "k1", "k2", "k3", "k4", "k5", "k6", "k7"
#else
#define FIBER_CLOBBERS_AVX512
#endif

// The running fiber of this thread (fiber_posix.cpp); never null once the thread is converted. Plain
// thread storage (no C++ thread_local): a pointer needs no constructor, so its readers need no check.
extern __thread FiberRegs* fiber_running_regs;

// What the address sanitizer is told around a switch (fiber_posix.cpp).
void fiber_asan_leave(FiberRegs* from, FiberRegs* to);
void fiber_asan_arrive(void);

inline void fiber_switch(Fiber* to_fiber)
{
    FiberRegs* to = reinterpret_cast<FiberRegs*>(to_fiber);
    FiberRegs* from = fiber_running_regs;
    if (to == from)
        return;
    fiber_running_regs = to;
#ifdef FIBER_ASAN
    fiber_asan_leave(from, to);
#endif
    // Every register but the stack pointer is the other fiber's once control comes back, so all are
    // declared clobbered; the frame pointer is saved and restored by hand. The fiber that jumps here
    // leaves our own record in rsi.
    asm volatile(
        "movq %%rbp, 16(%%rdi)\n\t"
        "leaq 1f(%%rip), %%rax\n\t"
        "movq %%rsp, 0(%%rdi)\n\t"
        "movq %%rax, 8(%%rdi)\n\t"
        "movq 0(%%rsi), %%rsp\n\t"
        "jmpq *8(%%rsi)\n"
        "1:\n\t"
        "movq 16(%%rsi), %%rbp\n\t"
        : "+D"(from), "+S"(to)
        :
        : "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15",
          "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
          "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)",
          "st(6)", "st(7)", "memory", "cc" FIBER_CLOBBERS_AVX512);
#ifdef FIBER_ASAN
    fiber_asan_arrive();
#endif
}

#endif
