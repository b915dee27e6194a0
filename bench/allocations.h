// Heap allocations per operation, counted by the replaced allocator of tests/alloc: the operation
// runs `n` more times after the timed loop, and the counter "allocs_per_op" reports allocations
// divided by n. The ctest bench_allocations checks these counters.
#ifndef TEXTSTASH_BENCH_ALLOCATIONS_H
#define TEXTSTASH_BENCH_ALLOCATIONS_H

#include "counting_allocator.h"

#include <benchmark/benchmark.h>

namespace bench {

template <class Operation> void CountAllocations(benchmark::State &state, int n, Operation operation) {
    const counting_allocator::Scope scope;
    for (int i = 0; i < n; ++i) {
        operation();
    }
    state.counters["allocs_per_op"] = static_cast<double>(scope.allocations()) / n;
}

} // namespace bench

#endif
