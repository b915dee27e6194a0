// AllocationCounter: every heap allocation and release in this process, the loaded module's
// included, counted where the platform lets the host see them (Linux: malloc and free are
// interposed, or the AddressSanitizer allocator reports them). The validator measures with it
// what a module allocates in its process calls and what it leaves behind.
#ifndef MODHOST_PLATFORM_ALLOCATIONCOUNTER_H
#define MODHOST_PLATFORM_ALLOCATIONCOUNTER_H

#include <cstdint>

namespace modhost {

struct AllocationCounts {
    uint64_t allocations = 0; // blocks handed out
    uint64_t releases = 0;    // blocks given back
    int64_t live_bytes = 0;   // bytes handed out and not given back
};

// False where allocations cannot be counted (Windows): checks that need it are skipped.
bool allocationsCounted();
AllocationCounts allocationCounts();

// False where allocations cannot be made to fail (Windows, and under AddressSanitizer).
bool allocationsCanFail();
// Whether the code allocating now is the module's: the host is calling into it and is not
// answering one of its callbacks. The layer that makes those calls knows; it must not allocate.
using ModuleRunningProbe = bool (*)();

// The allocation after the next `skip` ones made while `module_running` answers true fails;
// negative: none fails. Answers whether one has failed since it was armed.
void failModuleAllocation(long skip, ModuleRunningProbe module_running = nullptr);
bool moduleAllocationFailed();

} // namespace modhost

#endif
