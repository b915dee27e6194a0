// HeapCounter: what the C heap of this process saw between begin() and end(), for telling whether
// a module library allocates, or keeps what it allocated.
//
// On Linux every malloc and free is counted as it happens: through the sanitizer's allocation
// hooks in an AddressSanitizer build, otherwise through this program's own malloc and free, which
// a module library loaded into it calls too. On Windows only the blocks left are known, from a
// walk of the process's heaps before and after. Between begin() and end() the program itself
// must not allocate, so that everything counted is the module's.
#ifndef TESTS_VALIDATOR_HEAP_COUNTER_H
#define TESTS_VALIDATOR_HEAP_COUNTER_H

#include <cstdint>

namespace heap_counter {

struct Change {
    bool events_counted = false; // allocations and frees are known (Linux)
    int64_t allocations = 0;
    int64_t frees = 0;
    int64_t blocks = 0; // blocks taken and not given back
    int64_t bytes = 0;  // and their sizes, as the heap reports them (at least what was asked)
};

void begin();
Change end();

} // namespace heap_counter

#endif
