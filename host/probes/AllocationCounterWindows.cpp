#include "probes/AllocationCounter.h"
#include "probes/AllocationCounterSupport.h"
#include "probes/BlockTable.h"
#include "probes/ImportTable.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

// Windows has no allocator to take over for the whole process. A module library's own calls of
// the C runtime's and the process heap's allocation functions go through its import table, where
// countModuleAllocations puts the counting functions below; modhost's own allocations, and those
// of any other library, are never counted.
namespace {

using modhost::allocationcounter::failNow;
using modhost::allocationcounter::g_allocations;
using modhost::allocationcounter::g_live;
using modhost::allocationcounter::g_releases;

using modhost::Block;
using modhost::BlockTable;

SRWLOCK g_blocks_lock = SRWLOCK_INIT;
BlockTable g_blocks;

class BlocksLock {
  public:
    BlocksLock() { AcquireSRWLockExclusive(&g_blocks_lock); }
    ~BlocksLock() { ReleaseSRWLockExclusive(&g_blocks_lock); }
    BlocksLock(const BlocksLock &) = delete;
    BlocksLock &operator=(const BlocksLock &) = delete;
};

void handedOut(void *p, std::size_t size, HANDLE heap) {
    if (p == nullptr) {
        return;
    }
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    BlocksLock lock;
    if (g_blocks.insert(p, Block{size, heap})) {
        g_live.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
    }
}

// Takes `p` out of the blocks handed out, before the module's runtime can hand its address out
// again; answers whether it was one of them, and which.
bool takeBack(void *p, Block &block) {
    BlocksLock lock;
    if (!g_blocks.take(p, block)) {
        return false;
    }
    g_live.fetch_sub(static_cast<int64_t>(block.size), std::memory_order_relaxed);
    return true;
}

// A block that was taken back for a reallocation that failed: it stays as it was.
void restore(void *p, const Block &block) {
    BlocksLock lock;
    if (g_blocks.insert(p, block)) {
        g_live.fetch_add(static_cast<int64_t>(block.size), std::memory_order_relaxed);
    }
}

// A block the module gives back that is not in the table (taken before its imports were replaced,
// or handed over by the host) is a release, but moves no byte count.
void givenBack(void *p) {
    if (p == nullptr) {
        return;
    }
    g_releases.fetch_add(1, std::memory_order_relaxed);
    Block block{};
    takeBack(p, block);
}

// A module may import from more than one C runtime (or two modules from two): each function has
// a counting version per runtime, each calling on to the function its own slots were bound to.
constexpr std::size_t kRuntimes = 4;

enum Function {
    Malloc,
    Calloc,
    Realloc,
    Free,
    AlignedMalloc,
    AlignedRealloc,
    AlignedFree,
    Strdup,
    HeapAllocFunction,
    HeapReAllocFunction,
    HeapFreeFunction,
    HeapDestroyFunction,
    kFunctions
};

std::atomic<void *> g_bound[kFunctions][kRuntimes];

template <class F> F bound(Function function, std::size_t runtime) {
    void *p = g_bound[function][runtime].load(std::memory_order_acquire);
    F f;
    static_assert(sizeof f == sizeof p, "function and object addresses have one size");
    std::memcpy(&f, &p, sizeof f);
    return f;
}

template <class F> void *address(F f) {
    void *p;
    static_assert(sizeof f == sizeof p, "function and object addresses have one size");
    std::memcpy(&p, &f, sizeof p);
    return p;
}

using MallocFunction = void *(__cdecl *)(std::size_t);
using CallocFunction = void *(__cdecl *)(std::size_t, std::size_t);
using ReallocFunction = void *(__cdecl *)(void *, std::size_t);
using FreeFunction = void(__cdecl *)(void *);
using AlignedMallocFunction = void *(__cdecl *)(std::size_t, std::size_t);
using AlignedReallocFunction = void *(__cdecl *)(void *, std::size_t, std::size_t);
using StrdupFunction = char *(__cdecl *)(const char *);
using HeapAllocType = LPVOID(WINAPI *)(HANDLE, DWORD, SIZE_T);
using HeapReAllocType = LPVOID(WINAPI *)(HANDLE, DWORD, LPVOID, SIZE_T);
using HeapFreeType = BOOL(WINAPI *)(HANDLE, DWORD, LPVOID);
using HeapDestroyType = BOOL(WINAPI *)(HANDLE);

// The allocation the host arms fails as the C runtime fails one; a heap made to raise on failure
// raises, as the system's heap does.
void *refused() {
    errno = ENOMEM;
    return nullptr;
}
LPVOID refusedHeapBlock(DWORD flags) {
    if ((flags & HEAP_GENERATE_EXCEPTIONS) != 0) {
        RaiseException(STATUS_NO_MEMORY, 0, 0, nullptr);
    }
    return nullptr;
}

// A reallocation of `old` to `size` bytes by `move`, the runtime's own: the old block given back
// and the new one handed out, or, where the answer is null and `null_keeps_old` (it failed), the
// old one kept as it was. The old block leaves the count before the runtime can reuse its address.
template <class Move> void *moved(void *old, std::size_t size, HANDLE heap, bool null_keeps_old, Move move) {
    Block was{};
    const bool ours = old != nullptr && takeBack(old, was);
    void *p = move();
    if (p == nullptr && old != nullptr && null_keeps_old) {
        if (ours) {
            restore(old, was);
        }
        return p;
    }
    if (old != nullptr) {
        g_releases.fetch_add(1, std::memory_order_relaxed);
    }
    handedOut(p, size, heap);
    return p;
}

template <std::size_t R> void *__cdecl countingMalloc(std::size_t size) {
    if (failNow()) {
        return refused();
    }
    void *p = bound<MallocFunction>(Malloc, R)(size);
    handedOut(p, size, nullptr);
    return p;
}

template <std::size_t R> void *__cdecl countingCalloc(std::size_t count, std::size_t size) {
    if (failNow()) {
        return refused();
    }
    void *p = bound<CallocFunction>(Calloc, R)(count, size);
    handedOut(p, count * size, nullptr);
    return p;
}

template <std::size_t R> void *__cdecl countingRealloc(void *old, std::size_t size) {
    if (size != 0 && failNow()) {
        return refused(); // the old block stays
    }
    return moved(old, size, nullptr, size != 0, [&] { return bound<ReallocFunction>(Realloc, R)(old, size); });
}

template <std::size_t R> void __cdecl countingFree(void *p) {
    givenBack(p);
    bound<FreeFunction>(Free, R)(p);
}

template <std::size_t R> void *__cdecl countingAlignedMalloc(std::size_t size, std::size_t alignment) {
    if (failNow()) {
        return refused();
    }
    void *p = bound<AlignedMallocFunction>(AlignedMalloc, R)(size, alignment);
    handedOut(p, size, nullptr);
    return p;
}

template <std::size_t R> void *__cdecl countingAlignedRealloc(void *old, std::size_t size, std::size_t alignment) {
    if (size != 0 && failNow()) {
        return refused();
    }
    return moved(old, size, nullptr, size != 0,
                 [&] { return bound<AlignedReallocFunction>(AlignedRealloc, R)(old, size, alignment); });
}

template <std::size_t R> void __cdecl countingAlignedFree(void *p) {
    givenBack(p);
    bound<FreeFunction>(AlignedFree, R)(p);
}

template <std::size_t R> char *__cdecl countingStrdup(const char *text) {
    if (failNow()) {
        return static_cast<char *>(refused());
    }
    char *p = bound<StrdupFunction>(Strdup, R)(text);
    handedOut(p, p != nullptr ? std::strlen(p) + 1 : 0, nullptr);
    return p;
}

template <std::size_t R> LPVOID WINAPI countingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    if (failNow()) {
        return refusedHeapBlock(flags);
    }
    void *p = bound<HeapAllocType>(HeapAllocFunction, R)(heap, flags, size);
    handedOut(p, size, heap);
    return p;
}

template <std::size_t R> LPVOID WINAPI countingHeapReAlloc(HANDLE heap, DWORD flags, LPVOID old, SIZE_T size) {
    if (failNow()) {
        return refusedHeapBlock(flags);
    }
    return moved(old, size, heap, true,
                 [&] { return bound<HeapReAllocType>(HeapReAllocFunction, R)(heap, flags, old, size); });
}

template <std::size_t R> BOOL WINAPI countingHeapFree(HANDLE heap, DWORD flags, LPVOID p) {
    givenBack(p);
    return bound<HeapFreeType>(HeapFreeFunction, R)(heap, flags, p);
}

// A heap destroyed takes its blocks with it: each is given back.
template <std::size_t R> BOOL WINAPI countingHeapDestroy(HANDLE heap) {
    if (heap != nullptr) {
        BlocksLock lock;
        g_blocks.takeHeap(heap, [](const Block &block) {
            g_releases.fetch_add(1, std::memory_order_relaxed);
            g_live.fetch_sub(static_cast<int64_t>(block.size), std::memory_order_relaxed);
        });
    }
    return bound<HeapDestroyType>(HeapDestroyFunction, R)(heap);
}

template <std::size_t R> void *countingVersion(Function function) {
    switch (function) {
    case Malloc: return address(&countingMalloc<R>);
    case Calloc: return address(&countingCalloc<R>);
    case Realloc: return address(&countingRealloc<R>);
    case Free: return address(&countingFree<R>);
    case AlignedMalloc: return address(&countingAlignedMalloc<R>);
    case AlignedRealloc: return address(&countingAlignedRealloc<R>);
    case AlignedFree: return address(&countingAlignedFree<R>);
    case Strdup: return address(&countingStrdup<R>);
    case HeapAllocFunction: return address(&countingHeapAlloc<R>);
    case HeapReAllocFunction: return address(&countingHeapReAlloc<R>);
    case HeapFreeFunction: return address(&countingHeapFree<R>);
    case HeapDestroyFunction: return address(&countingHeapDestroy<R>);
    case kFunctions: break;
    }
    return nullptr;
}

void *countingVersion(Function function, std::size_t runtime) {
    static_assert(kRuntimes == 4, "one case per runtime");
    switch (runtime) {
    case 0: return countingVersion<0>(function);
    case 1: return countingVersion<1>(function);
    case 2: return countingVersion<2>(function);
    default: return countingVersion<3>(function);
    }
}

// The counting version of `function` for slots bound to `target`: null where `target` is one
// already (the image's imports were replaced before) or where every runtime's version is taken.
void *countingVersionFor(Function function, void *target) {
    for (std::size_t r = 0; r < kRuntimes; ++r) {
        if (countingVersion(function, r) == target) {
            return nullptr;
        }
    }
    for (std::size_t r = 0; r < kRuntimes; ++r) {
        void *expected = nullptr;
        if (g_bound[function][r].compare_exchange_strong(expected, target, std::memory_order_acq_rel) ||
            expected == target) {
            return countingVersion(function, r);
        }
    }
    return nullptr;
}

std::string lowered(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool startsWith(const std::string &text, const char *start) { return text.rfind(start, 0) == 0; }

// The C runtimes: MinGW's and old MSVC builds' msvcrt.dll, the universal runtime (by its own
// name or its heap API set), and the versioned runtimes of MSVC (msvcr71.dll ... msvcr120.dll).
bool isCRuntime(const std::string &dll) {
    const std::string name = lowered(dll);
    const bool dll_suffix = name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0;
    return name == "ucrtbase.dll" || name == "ucrtbased.dll" || name == "crtdll.dll" ||
           startsWith(name, "api-ms-win-crt-heap-") || (startsWith(name, "msvcr") && dll_suffix);
}

// The process heap's functions, from kernel32 or its heap API set.
bool isHeapApi(const std::string &dll) {
    const std::string name = lowered(dll);
    return name == "kernel32.dll" || name == "kernelbase.dll" || startsWith(name, "api-ms-win-core-heap-");
}

struct Counted {
    const char *name;
    Function function;
    bool (*from)(const std::string &dll);
};

const Counted kCounted[] = {
    {"malloc", Malloc, isCRuntime},
    {"calloc", Calloc, isCRuntime},
    {"realloc", Realloc, isCRuntime},
    {"free", Free, isCRuntime},
    {"_aligned_malloc", AlignedMalloc, isCRuntime},
    {"_aligned_realloc", AlignedRealloc, isCRuntime},
    {"_aligned_free", AlignedFree, isCRuntime},
    {"_strdup", Strdup, isCRuntime},
    {"strdup", Strdup, isCRuntime},
    {"HeapAlloc", HeapAllocFunction, isHeapApi},
    {"HeapReAlloc", HeapReAllocFunction, isHeapApi},
    {"HeapFree", HeapFreeFunction, isHeapApi},
    {"HeapDestroy", HeapDestroyFunction, isHeapApi},
};

} // namespace

std::size_t modhost::countModuleAllocations(void *library) {
    std::size_t replaced = 0;
    for (const ImportedFunction &import : importedFunctions(library)) {
        for (const Counted &counted : kCounted) {
            if (import.function != counted.name || !counted.from(import.dll)) {
                continue;
            }
            void *counting = countingVersionFor(counted.function, *import.slot);
            if (counting != nullptr && replaceImport(import.slot, counting)) {
                ++replaced;
            }
        }
    }
    return replaced;
}

bool modhost::allocationsCounted() { return true; }
bool modhost::allocationsCanFail() { return true; }
