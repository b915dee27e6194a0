#include "probes/AllocationCounter.h"
#include "probes/AllocationCounterSupport.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <malloc.h>
#endif

namespace modhost {

namespace {
std::atomic<long> g_fail_after{-1};
std::atomic<bool> g_failed{false};
std::atomic<ModuleRunningProbe> g_module_running{nullptr};
} // namespace

namespace allocationcounter {
std::atomic<uint64_t> g_allocations{0};
std::atomic<uint64_t> g_releases{0};
std::atomic<int64_t> g_live{0};

bool failNow() {
    const ModuleRunningProbe module_running = g_module_running.load(std::memory_order_relaxed);
    if (g_fail_after.load(std::memory_order_relaxed) < 0 || module_running == nullptr || !module_running()) {
        return false;
    }
    if (g_fail_after.fetch_sub(1, std::memory_order_relaxed) == 0) {
        g_failed = true;
        return true;
    }
    return false;
}
} // namespace allocationcounter

using allocationcounter::failNow;
using allocationcounter::g_allocations;
using allocationcounter::g_live;
using allocationcounter::g_releases;

void failModuleAllocation(long skip, ModuleRunningProbe module_running) {
    g_failed = false;
    g_module_running = module_running;
    g_fail_after = skip;
}
bool moduleAllocationFailed() { return g_failed; }

AllocationCounts allocationCounts() {
    AllocationCounts c;
    c.allocations = g_allocations.load(std::memory_order_relaxed);
    c.releases = g_releases.load(std::memory_order_relaxed);
    c.live_bytes = g_live.load(std::memory_order_relaxed);
    return c;
}

} // namespace modhost

#if defined(__linux__) && defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer its allocator serves every request; it tells of each one through hooks.
// The sanitizer runtime's allocator interface (GCC installs no header for it).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, std::size_t),
                                              void (*free_hook)(const volatile void *));
std::size_t __sanitizer_get_allocated_size(const volatile void *p);
}

namespace {
void onAllocate(const volatile void *, std::size_t size) {
    modhost::g_allocations.fetch_add(1, std::memory_order_relaxed);
    modhost::g_live.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
}
void onRelease(const volatile void *p) {
    modhost::g_releases.fetch_add(1, std::memory_order_relaxed);
    modhost::g_live.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}
struct InstallHooks {
    InstallHooks() { __sanitizer_install_malloc_and_free_hooks(onAllocate, onRelease); }
} g_install;
} // namespace

// malloc cannot be taken over from the sanitizer, but the C++ allocation functions can: the
// module's operator new (and its C++ runtime's) comes here, so its allocations can be made to
// fail. Blocks come from malloc and go back to free, which the sanitizer still checks.
void *operator new(std::size_t size) {
    void *p = modhost::failNow() ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    return modhost::failNow() ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

bool modhost::allocationsCounted() { return true; }
bool modhost::allocationsCanFail() { return true; }

#elif defined(__linux__)
// glibc's own allocator under the public names: every malloc and free of the process, the
// module's and its C++ runtime's included, passes through these.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *p);

namespace {
void counted(void *p) {
    if (p != nullptr) {
        modhost::g_allocations.fetch_add(1, std::memory_order_relaxed);
        modhost::g_live.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    }
}
void uncounted(void *p) {
    if (p != nullptr) {
        modhost::g_releases.fetch_add(1, std::memory_order_relaxed);
        modhost::g_live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    }
}
} // namespace

void *malloc(std::size_t size) {
    if (modhost::failNow()) {
        return nullptr;
    }
    void *p = __libc_malloc(size);
    counted(p);
    return p;
}
void *calloc(std::size_t count, std::size_t size) {
    if (modhost::failNow()) {
        return nullptr;
    }
    void *p = __libc_calloc(count, size);
    counted(p);
    return p;
}
void *realloc(void *old, std::size_t size) {
    uncounted(old);
    void *p = __libc_realloc(old, size);
    if (p == nullptr && size != 0 && old != nullptr) {
        counted(old); // the old block stays
    }
    counted(p);
    return p;
}
void *memalign(std::size_t alignment, std::size_t size) {
    void *p = __libc_memalign(alignment, size);
    counted(p);
    return p;
}
void *aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void **out, std::size_t alignment, std::size_t size) {
    void *p = __libc_memalign(alignment, size);
    if (p == nullptr) {
        return 12; // ENOMEM
    }
    counted(p);
    *out = p;
    return 0;
}
void free(void *p) {
    uncounted(p);
    __libc_free(p);
}
}

bool modhost::allocationsCounted() { return true; }
bool modhost::allocationsCanFail() { return true; }

#elif !defined(_WIN32)
bool modhost::allocationsCounted() { return false; }
bool modhost::allocationsCanFail() { return false; }
#endif

#if !defined(_WIN32)
// Every allocation of the process is counted already (or none can be).
std::size_t modhost::countModuleAllocations(void *) { return 0; }
#endif
// Windows: AllocationCounterWindows.cpp
