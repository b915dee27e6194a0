#include "heap_counter.h"

#include <cstddef>

#if defined(_WIN32)
#include "process_census.h"
#elif !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif

namespace heap_counter {

#if defined(_WIN32)

namespace {
unload::Census g_before;
} // namespace

void begin() {
    // The first census may make the system set up what later ones use.
    unload::takeCensus();
    g_before = unload::takeCensus();
}

Change end() {
    const unload::Census after = unload::takeCensus();
    Change change;
    change.blocks = static_cast<int64_t>(after.busy_blocks) - static_cast<int64_t>(g_before.busy_blocks);
    change.bytes = static_cast<int64_t>(after.busy_bytes) - static_cast<int64_t>(g_before.busy_bytes);
    return change;
}

#else

namespace {
// Written from inside malloc and free: plain counters, no allocation of their own.
volatile bool g_counting = false;
Change g_change;

void counted(bool allocation, std::size_t size) {
    if (!g_counting) {
        return;
    }
    const auto bytes = static_cast<int64_t>(size);
    if (allocation) {
        ++g_change.allocations;
        ++g_change.blocks;
        g_change.bytes += bytes;
    } else {
        ++g_change.frees;
        --g_change.blocks;
        g_change.bytes -= bytes;
    }
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, std::size_t),
                                                         void (*free_hook)(const volatile void *));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void *pointer);

namespace {
void mallocHook(const volatile void *, std::size_t size) { counted(true, size); }
// Called before the block is released, so its size is still known.
void freeHook(const volatile void *pointer) { counted(false, __sanitizer_get_allocated_size(pointer)); }
} // namespace

void begin() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&mallocHook, &freeHook) != 0;
    (void)installed;
    g_change = Change{};
    g_change.events_counted = true;
    g_counting = true;
}

#else

// glibc's own entries, under the names it keeps for programs that replace malloc.
extern "C" void *__libc_malloc(std::size_t size);
extern "C" void __libc_free(void *pointer);

// This program's malloc and free, which the libraries it loads bind to as well.
extern "C" void *malloc(std::size_t size) noexcept {
    void *pointer = __libc_malloc(size);
    if (pointer != nullptr) {
        counted(true, malloc_usable_size(pointer));
    }
    return pointer;
}

extern "C" void free(void *pointer) noexcept {
    if (pointer != nullptr) {
        counted(false, malloc_usable_size(pointer));
    }
    __libc_free(pointer);
}

void begin() {
    g_change = Change{};
    g_change.events_counted = true;
    g_counting = true;
}

#endif

Change end() {
    g_counting = false;
    return g_change;
}

#endif

} // namespace heap_counter
