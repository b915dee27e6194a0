// AllocationCounter: the heap allocations and releases of the loaded module, counted where the
// platform lets the host see them. On Linux every malloc and free of the process is interposed (or
// the AddressSanitizer allocator reports them), the module's included. On Windows the module
// library's own imports of the C runtime's allocation functions (malloc, calloc, realloc, free,
// _aligned_*, _strdup) and of the process heap's (HeapAlloc, HeapReAlloc, HeapFree, HeapDestroy)
// are replaced by counting ones when it is loaded, so that only what the module asks for counts.
// The validator measures with it what a module allocates in its process calls and what it leaves
// behind.
#ifndef MODHOST_PROBES_ALLOCATIONCOUNTER_H
#define MODHOST_PROBES_ALLOCATIONCOUNTER_H

#include <cstddef>
#include <cstdint>

namespace modhost {

struct AllocationCounts {
    uint64_t allocations = 0; // blocks handed out
    uint64_t releases = 0;    // blocks given back
    int64_t live_bytes = 0;   // bytes handed out and not given back
};

// False where allocations cannot be counted: checks that need it are skipped.
bool allocationsCounted();
AllocationCounts allocationCounts();

// False where allocations cannot be made to fail.
bool allocationsCanFail();
// Whether the code allocating now is the module's: the host is calling into it and is not
// answering one of its callbacks. The layer that makes those calls knows; it must not allocate.
using ModuleRunningProbe = bool (*)();

// Makes the module library loaded at `library` (the loader's handle) counted, right after it is
// loaded: on Windows its allocation imports are replaced (what it allocated while loading is not
// counted, nor are its releases of such blocks counted against the bytes handed out; a library
// whose imports were replaced already keeps them). Elsewhere nothing is to be done. Answers the
// number of import slots replaced.
std::size_t countModuleAllocations(void *library);

// The allocation after the next `skip` ones made while `module_running` answers true fails;
// negative: none fails. Answers whether one has failed since it was armed.
void failModuleAllocation(long skip, ModuleRunningProbe module_running = nullptr);
bool moduleAllocationFailed();

} // namespace modhost

#endif
