/*
 * Replaces the program's global new and delete, so heap use through them passes through allocate
 * and release, which share two counters and a failure countdown. Tests arm the countdown with
 * failAfter and read the counters through counts. Memory comes from malloc, which does not call
 * operator new, so counting never recurses.
 */
#include "counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_allocations{0};
std::atomic<long> g_live{0};
std::atomic<long> g_fail_in{-1}; // -1: never; n: the allocation after the next n fails

// After failAfter(1), the first call sees 1, stores 0 and succeeds; the second sees 0, disarms the
// countdown and returns null.
void *allocate(std::size_t size) noexcept {
    ++g_allocations;
    long fail = g_fail_in.load();
    if (fail >= 0) {
        g_fail_in.store(fail - 1);
        if (fail == 0) {
            g_fail_in.store(-1);
            return nullptr;
        }
    }
    // malloc(0) may return null, which callers would take for exhaustion.
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) {
        ++g_live;
    }
    return p;
}

void release(void *p) noexcept {
    // Deleting null is legal and was never counted, so it must not lower g_live.
    if (p != nullptr) {
        --g_live;
        std::free(p);
    }
}

} // namespace

namespace counting_allocator {
Counts counts() { return Counts{g_allocations.load(), g_live.load()}; }
void failAfter(std::size_t skip) { g_fail_in.store(static_cast<long>(skip)); }
void stopFailing() { g_fail_in.store(-1); }
} // namespace counting_allocator

void *operator new(std::size_t size) {
    void *p = allocate(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void *operator new[](std::size_t size) {
    void *p = allocate(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, std::size_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t) noexcept { release(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { release(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { release(p); }
