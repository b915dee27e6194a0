// What the platform halves of AllocationCounter (AllocationCounter.cpp, AllocationCounterWindows.cpp)
// share: the counts and the armed failure. Not part of the host library's interface.
#ifndef MODHOST_ALLOCATIONCOUNTERSUPPORT_H
#define MODHOST_ALLOCATIONCOUNTERSUPPORT_H

#include <atomic>
#include <cstdint>

namespace modhost::allocationcounter {

extern std::atomic<uint64_t> g_allocations; // blocks handed out
extern std::atomic<uint64_t> g_releases;    // blocks given back
extern std::atomic<int64_t> g_live;         // bytes handed out and not given back

// Whether the allocation asked for now is the one armed to fail (failModuleAllocation): only the
// module's own, made while the probe says the module is running.
bool failNow();

} // namespace modhost::allocationcounter

#endif
