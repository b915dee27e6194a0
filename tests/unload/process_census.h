// ProcessCensus: what a Windows process holds that a module library could keep after FreeLibrary:
// free thread-local slots, busy heap blocks and open handles. Counting allocates nothing and
// gives back every slot it takes, so two censuses differ only by what others did in between.
#ifndef TESTS_UNLOAD_PROCESS_CENSUS_H
#define TESTS_UNLOAD_PROCESS_CENSUS_H

#include <cstdint>

namespace unload {

struct Census {
    uint32_t free_tls_slots = 0; // TlsAlloc succeeds this many times
    uint32_t heaps = 0;          // heaps of the process (GetProcessHeaps)
    uint32_t busy_blocks = 0;    // busy blocks in all of them (HeapWalk)
    uint64_t busy_bytes = 0;     // and their sizes
    uint32_t handles = 0;        // GetProcessHandleCount (Wine 8 answers 0 whatever is open)
    uint32_t open_handles = 0;   // handle values that name an object (GetHandleInformation)
};

// Counts now. The first use of a slot past the 64 fixed ones makes the system allocate the
// thread's expansion slots once: take a census before the one that later ones are compared with.
Census takeCensus();

// Whether one more thread-local slot can be taken. A library load that needs one and finds none
// ends the process without a message, so a caller looks before each load.
bool tlsSlotFree();

// Checks that each count sees a change of its own kind: a slot taken, a block allocated, a handle
// opened. A count that cannot see its kind would let any comparison pass. Answers null when all
// three see theirs, else what a count missed.
const char *censusBlindSpot();

} // namespace unload

#endif
