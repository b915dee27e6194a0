#include "process_census.h"

#include <windows.h>

#include <cstdlib>

namespace unload {
namespace {

// Windows has 64 fixed slots and 1024 expansion slots; room for more than that.
constexpr uint32_t kMaxSlots = 4096;
constexpr DWORD kMaxHeaps = 256;
// Handle values are multiples of 4 and the system hands out the lowest free one, so a library
// that keeps a handle on every load leaves one in this range long before it runs out.
constexpr uintptr_t kMaxHandleValue = 0x10000;

uint32_t countFreeTlsSlots() {
    static DWORD taken[kMaxSlots];
    uint32_t n = 0;
    while (n < kMaxSlots) {
        const DWORD slot = TlsAlloc();
        if (slot == TLS_OUT_OF_INDEXES) {
            break;
        }
        taken[n++] = slot;
    }
    for (uint32_t i = 0; i < n; ++i) {
        TlsFree(taken[i]);
    }
    return n;
}

void countHeapBlocks(Census &census) {
    static HANDLE heaps[kMaxHeaps];
    const DWORD count = GetProcessHeaps(kMaxHeaps, heaps);
    census.heaps = count;
    for (DWORD h = 0; h < count && h < kMaxHeaps; ++h) {
        if (!HeapLock(heaps[h])) {
            continue;
        }
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[h], &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
                ++census.busy_blocks;
                census.busy_bytes += entry.cbData;
            }
        }
        HeapUnlock(heaps[h]);
    }
}

uint32_t countHandles() {
    DWORD n = 0;
    GetProcessHandleCount(GetCurrentProcess(), &n);
    return n;
}

// Asks about every handle value in turn, for systems whose handle count is no count (Wine's).
uint32_t countOpenHandles() {
    uint32_t n = 0;
    for (uintptr_t value = 4; value < kMaxHandleValue; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++n;
        }
    }
    return n;
}

} // namespace

Census takeCensus() {
    Census census;
    // Slots first: taking them may allocate the thread's expansion array, which the heap count
    // must already see.
    census.free_tls_slots = countFreeTlsSlots();
    countHeapBlocks(census);
    census.handles = countHandles();
    census.open_handles = countOpenHandles();
    return census;
}

bool tlsSlotFree() {
    const DWORD slot = TlsAlloc();
    if (slot == TLS_OUT_OF_INDEXES) {
        return false;
    }
    TlsFree(slot);
    return true;
}

const char *censusBlindSpot() {
    takeCensus();
    const Census before = takeCensus();

    // One block on the process heap and one from the C runtime's malloc, which the library's
    // own allocations come from (the C runtime may keep a heap of its own).
    const DWORD slot = TlsAlloc();
    void *block = HeapAlloc(GetProcessHeap(), 0, 100);
    void *allocated = std::malloc(100);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const Census during = takeCensus();
    if (event != nullptr) {
        CloseHandle(event);
    }
    std::free(allocated);
    if (block != nullptr) {
        HeapFree(GetProcessHeap(), 0, block);
    }
    if (slot != TLS_OUT_OF_INDEXES) {
        TlsFree(slot);
    }
    const Census after = takeCensus();

    if (slot == TLS_OUT_OF_INDEXES || during.free_tls_slots + 1 != before.free_tls_slots ||
        after.free_tls_slots != before.free_tls_slots) {
        return "the free thread-local slots do not drop by one while one slot is taken";
    }
    if (block == nullptr || allocated == nullptr || during.busy_blocks != before.busy_blocks + 2 ||
        during.busy_bytes < before.busy_bytes + 200 || after.busy_blocks != before.busy_blocks ||
        after.busy_bytes != before.busy_bytes) {
        return "the busy heap blocks do not grow by two while a block from HeapAlloc and one from malloc are held";
    }
    if (event == nullptr || during.open_handles != before.open_handles + 1 ||
        after.open_handles != before.open_handles) {
        return "the open handles do not grow by one while an event is open";
    }
    if (during.handles != before.handles + 1 && during.handles != 0) {
        return "GetProcessHandleCount neither counts the open event nor answers 0 as Wine does";
    }
    return nullptr;
}

} // namespace unload
