// The count of a library's allocations on Windows: its import table read, its allocation imports
// replaced by counting ones (and no other import, nor this program's), what it allocates counted,
// what it gives back that the count never handed out kept apart, and its allocations made to fail
// on request.
#include "probes/AllocationCounter.h"
#include "probes/ImportTable.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using modhost::AllocationCounts;
using modhost::allocationCounts;

void *runtimeFunction(const char *dll, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA(dll), name));
}

// The slot of `function` imported from `dll` (any case) by `image`, or null.
void **slotOf(const void *image, const std::string &dll, const std::string &function) {
    for (const modhost::ImportedFunction &f : modhost::importedFunctions(image)) {
        if (f.function == function && lstrcmpiA(f.dll.c_str(), dll.c_str()) == 0) {
            return f.slot;
        }
    }
    return nullptr;
}

// The fixture library, loaded once for the whole program, its imports replaced as the host does
// right after loading a module library, and its entries.
struct Fixture {
    HMODULE library = nullptr;
    void *bound_malloc = nullptr; // what the loader put in its malloc slot
    void *bound_strlen = nullptr;
    std::size_t replaced = 0;

    void *(*malloc)(std::size_t) = nullptr;
    void *(*calloc)(std::size_t, std::size_t) = nullptr;
    void *(*realloc)(void *, std::size_t) = nullptr;
    void (*free)(void *) = nullptr;
    char *(*strdup)(const char *) = nullptr;
    void *(*newBlock)(std::size_t) = nullptr;
    void (*deleteBlock)(void *) = nullptr;
    void *(*heapAlloc)(std::size_t) = nullptr;
    void *(*heapReAlloc)(void *, std::size_t) = nullptr;
    int (*heapFree)(void *) = nullptr;
    int (*ownHeap)(int) = nullptr;
    void (*freeLoadTimeBlock)() = nullptr;
    std::size_t (*length)(const char *) = nullptr;

    Fixture() {
        library = LoadLibraryA(ALLOCATING_LIBRARY);
        if (library == nullptr) {
            return;
        }
        if (void **slot = slotOf(library, "msvcrt.dll", "malloc")) {
            bound_malloc = *slot;
        }
        if (void **slot = slotOf(library, "msvcrt.dll", "strlen")) {
            bound_strlen = *slot;
        }
        replaced = modhost::countModuleAllocations(library);
        entry(malloc, "fixtureMalloc");
        entry(calloc, "fixtureCalloc");
        entry(realloc, "fixtureRealloc");
        entry(free, "fixtureFree");
        entry(strdup, "fixtureStrdup");
        entry(newBlock, "fixtureNew");
        entry(deleteBlock, "fixtureDelete");
        entry(heapAlloc, "fixtureHeapAlloc");
        entry(heapReAlloc, "fixtureHeapReAlloc");
        entry(heapFree, "fixtureHeapFree");
        entry(ownHeap, "fixtureOwnHeap");
        entry(freeLoadTimeBlock, "fixtureFreeLoadTimeBlock");
        entry(length, "fixtureLength");
    }

    template <class F> void entry(F &f, const char *name) {
        FARPROC p = GetProcAddress(library, name);
        static_assert(sizeof f == sizeof p, "function addresses have one size");
        std::memcpy(&f, &p, sizeof f);
        complete = complete && p != nullptr;
    }
    bool complete = true;
};

const Fixture &lib() {
    static const Fixture f;
    return f;
}

class ImportTable : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(lib().library, nullptr) << "cannot load " << ALLOCATING_LIBRARY;
        ASSERT_TRUE(lib().complete) << ALLOCATING_LIBRARY << " lacks an entry";
        library = lib().library;
    }
    void TearDown() override { modhost::failModuleAllocation(-1); }
    HMODULE library = nullptr;
};

TEST_F(ImportTable, ListsTheImportsByNameWithTheSlotsTheLoaderBound) {
    // This program's own imports, never replaced: each slot holds what the DLL exports.
    const HMODULE self = GetModuleHandleA(nullptr);
    void **malloc_slot = slotOf(self, "msvcrt.dll", "malloc");
    ASSERT_NE(malloc_slot, nullptr) << "this program imports malloc from msvcrt.dll";
    EXPECT_EQ(*malloc_slot, runtimeFunction("msvcrt.dll", "malloc"));
    void **lookup_slot = slotOf(self, "kernel32.dll", "GetProcAddress");
    ASSERT_NE(lookup_slot, nullptr);
    EXPECT_EQ(*lookup_slot, runtimeFunction("kernel32.dll", "GetProcAddress"));

    // The library's, as the loader bound them before the host replaced any.
    EXPECT_EQ(lib().bound_malloc, runtimeFunction("msvcrt.dll", "malloc"));
    EXPECT_NE(lib().bound_strlen, nullptr);
    EXPECT_TRUE(modhost::importedFunctions(nullptr).empty());
}

TEST_F(ImportTable, ReplacesTheAllocationImportsOfTheLibraryAndNoOther) {
    // malloc, calloc, realloc, free and _strdup from msvcrt.dll; HeapAlloc, HeapReAlloc, HeapFree
    // and HeapDestroy from kernel32: the fixture imports those at least.
    EXPECT_GE(lib().replaced, 9u);
    for (const char *name : {"malloc", "calloc", "realloc", "free", "_strdup"}) {
        void **slot = slotOf(library, "msvcrt.dll", name);
        ASSERT_NE(slot, nullptr) << name;
        EXPECT_NE(*slot, runtimeFunction("msvcrt.dll", name)) << name << " is still the runtime's own";
    }
    for (const char *name : {"HeapAlloc", "HeapReAlloc", "HeapFree", "HeapDestroy"}) {
        void **slot = slotOf(library, "kernel32.dll", name);
        ASSERT_NE(slot, nullptr) << name;
        EXPECT_NE(*slot, runtimeFunction("kernel32.dll", name)) << name << " is still the system's own";
    }
    // What the library imports besides stays bound as the loader bound it...
    EXPECT_EQ(*slotOf(library, "msvcrt.dll", "strlen"), lib().bound_strlen);
    EXPECT_EQ(*slotOf(library, "kernel32.dll", "GetProcessHeap"), runtimeFunction("kernel32.dll", "GetProcessHeap"));
    // ...and so does this program's malloc: its own allocations are never counted.
    EXPECT_EQ(*slotOf(GetModuleHandleA(nullptr), "msvcrt.dll", "malloc"), runtimeFunction("msvcrt.dll", "malloc"));
    EXPECT_EQ(lib().length("seven 7"), 7u);
}

TEST_F(ImportTable, ReplacingTwiceKeepsTheCountingVersions) {
    // A library loaded again while loaded is the same image: its slots hold counting ones already.
    void *counting = *slotOf(library, "msvcrt.dll", "malloc");
    EXPECT_EQ(modhost::countModuleAllocations(library), 0u);
    EXPECT_EQ(*slotOf(library, "msvcrt.dll", "malloc"), counting);
    const AllocationCounts before = allocationCounts();
    void *p = lib().malloc(10);
    const AllocationCounts after = allocationCounts();
    lib().free(p);
    EXPECT_EQ(after.allocations - before.allocations, 1u) << "one allocation, counted once";
    EXPECT_EQ(after.live_bytes - before.live_bytes, 10);
}

TEST_F(ImportTable, CountsEveryWayTheLibraryAllocates) {
    struct Case {
        const char *what;
        void *(*take)(); // a block of `bytes`
        int64_t bytes;
        void (*give)(void *);
    };
    const Case cases[] = {
        {"malloc", [] { return lib().malloc(100); }, 100, [](void *p) { lib().free(p); }},
        {"calloc", [] { return lib().calloc(3, 10); }, 30, [](void *p) { lib().free(p); }},
        {"_strdup", [] { return static_cast<void *>(lib().strdup("twelve bytes")); }, 13,
         [](void *p) { lib().free(p); }},
        {"operator new", [] { return lib().newBlock(64); }, 64, [](void *p) { lib().deleteBlock(p); }},
        {"HeapAlloc", [] { return lib().heapAlloc(200); }, 200, [](void *p) { lib().heapFree(p); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AllocationCounts before = allocationCounts();
        void *p = c.take();
        ASSERT_NE(p, nullptr);
        const AllocationCounts taken = allocationCounts();
        EXPECT_EQ(taken.allocations - before.allocations, 1u);
        EXPECT_EQ(taken.releases, before.releases);
        EXPECT_EQ(taken.live_bytes - before.live_bytes, c.bytes);
        c.give(p);
        const AllocationCounts given = allocationCounts();
        EXPECT_EQ(given.allocations, taken.allocations);
        EXPECT_EQ(given.releases - taken.releases, 1u);
        EXPECT_EQ(given.live_bytes, before.live_bytes);
    }

    // A block moved by a reallocation: the old one given back, the new one taken, with its size.
    for (bool heap : {false, true}) {
        SCOPED_TRACE(heap ? "HeapReAlloc" : "realloc");
        const AllocationCounts before = allocationCounts();
        void *p = heap ? lib().heapAlloc(16) : lib().malloc(16);
        ASSERT_NE(p, nullptr);
        p = heap ? lib().heapReAlloc(p, 100000) : lib().realloc(p, 100000);
        ASSERT_NE(p, nullptr);
        const AllocationCounts grown = allocationCounts();
        EXPECT_EQ(grown.allocations - before.allocations, 2u);
        EXPECT_EQ(grown.releases - before.releases, 1u);
        EXPECT_EQ(grown.live_bytes - before.live_bytes, 100000);
        if (heap) {
            lib().heapFree(p);
        } else {
            lib().free(p);
        }
        EXPECT_EQ(allocationCounts().live_bytes, before.live_bytes);
    }
}

TEST_F(ImportTable, AReallocationTheRuntimeRefusesKeepsItsBlockCounted) {
    for (bool heap : {false, true}) {
        SCOPED_TRACE(heap ? "HeapReAlloc" : "realloc");
        void *p = heap ? lib().heapAlloc(24) : lib().malloc(24);
        ASSERT_NE(p, nullptr);
        const AllocationCounts before = allocationCounts();
        const std::size_t too_much = ~std::size_t{0} - 4096;
        EXPECT_EQ(heap ? lib().heapReAlloc(p, too_much) : lib().realloc(p, too_much), nullptr);
        const AllocationCounts after = allocationCounts();
        EXPECT_EQ(after.allocations, before.allocations);
        EXPECT_EQ(after.releases, before.releases);
        EXPECT_EQ(after.live_bytes, before.live_bytes);
        if (heap) {
            lib().heapFree(p);
        } else {
            lib().free(p);
        }
        EXPECT_EQ(allocationCounts().live_bytes, before.live_bytes - 24);
    }
}

TEST_F(ImportTable, ADestroyedHeapGivesBackItsBlocks) {
    for (int blocks : {5, 6000}) {
        SCOPED_TRACE(blocks);
        const AllocationCounts before = allocationCounts();
        ASSERT_EQ(lib().ownHeap(blocks), blocks);
        const AllocationCounts after = allocationCounts();
        EXPECT_EQ(after.allocations - before.allocations, static_cast<uint64_t>(blocks));
        EXPECT_EQ(after.releases - before.releases, static_cast<uint64_t>(blocks));
        EXPECT_EQ(after.live_bytes, before.live_bytes);
    }
}

TEST_F(ImportTable, KeepsEachOfManyBlocksLiveUntilItIsFreed) {
    // More blocks at once than the count first makes room for, freed out of order.
    constexpr int kBlocks = 20000;
    std::vector<void *> blocks(kBlocks);
    std::vector<int64_t> sizes(kBlocks);
    const AllocationCounts before = allocationCounts();
    int64_t total = 0;
    for (int k = 0; k < kBlocks; ++k) {
        sizes[k] = 1 + (k * 7919) % 97;
        blocks[k] = lib().malloc(static_cast<std::size_t>(sizes[k]));
        ASSERT_NE(blocks[k], nullptr);
        total += sizes[k];
    }
    EXPECT_EQ(allocationCounts().live_bytes - before.live_bytes, total);
    for (int stride : {3, 1}) {
        for (int k = 0; k < kBlocks; k += stride) {
            if (blocks[k] != nullptr) {
                lib().free(blocks[k]);
                blocks[k] = nullptr;
                total -= sizes[k];
            }
        }
        EXPECT_EQ(allocationCounts().live_bytes - before.live_bytes, total) << "after freeing every " << stride;
    }
    EXPECT_EQ(allocationCounts().releases - before.releases, static_cast<uint64_t>(kBlocks));
}

TEST_F(ImportTable, BlocksTheCountNeverHandedOutMoveNoBytes) {
    // This program's allocations are not the library's.
    const AllocationCounts before = allocationCounts();
    void *own = std::malloc(300);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(allocationCounts().allocations, before.allocations);
    EXPECT_EQ(allocationCounts().live_bytes, before.live_bytes);
    // Given back by the library: a release, but none of the bytes counted as handed out.
    lib().free(own);
    // The block the library took while it loaded, before its imports were replaced.
    lib().freeLoadTimeBlock();
    const AllocationCounts after = allocationCounts();
    EXPECT_EQ(after.allocations, before.allocations);
    EXPECT_EQ(after.releases - before.releases, 2u);
    EXPECT_EQ(after.live_bytes, before.live_bytes);
}

bool moduleRunning() { return true; }
bool hostRunning() { return false; }

TEST_F(ImportTable, FailsTheArmedAllocationOfTheLibraryOnly) {
    // The third allocation of the library fails, and only that one; this program's in between
    // are neither failed nor among those skipped.
    modhost::failModuleAllocation(2, &moduleRunning);
    void *first = lib().malloc(8);
    void *own = std::malloc(8);
    void *second = lib().heapAlloc(8);
    EXPECT_FALSE(modhost::moduleAllocationFailed());
    const AllocationCounts before = allocationCounts();
    void *third = lib().malloc(8);
    EXPECT_EQ(third, nullptr);
    EXPECT_TRUE(modhost::moduleAllocationFailed());
    EXPECT_EQ(allocationCounts().allocations, before.allocations) << "a failed allocation hands out nothing";
    void *fourth = lib().malloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(own, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(fourth, nullptr);
    lib().free(first);
    lib().free(fourth);
    lib().heapFree(second);
    std::free(own);

    // operator new goes through the library's malloc (its bad_alloc, thrown and caught inside the
    // library, allocates: those are not counted here).
    modhost::failModuleAllocation(0, &moduleRunning);
    EXPECT_EQ(lib().newBlock(8), nullptr);
    EXPECT_TRUE(modhost::moduleAllocationFailed());

    // A reallocation refused keeps its block; the heap's allocations fail too.
    void *kept = lib().malloc(32);
    ASSERT_NE(kept, nullptr);
    static_cast<char *>(kept)[31] = 'k';
    modhost::failModuleAllocation(0, &moduleRunning);
    EXPECT_EQ(lib().realloc(kept, 64), nullptr);
    EXPECT_EQ(static_cast<char *>(kept)[31], 'k');
    modhost::failModuleAllocation(0, &moduleRunning);
    EXPECT_EQ(lib().heapAlloc(8), nullptr);
    EXPECT_TRUE(modhost::moduleAllocationFailed());
    modhost::failModuleAllocation(-1);
    const AllocationCounts live = allocationCounts();
    lib().free(kept);
    EXPECT_EQ(live.live_bytes - allocationCounts().live_bytes, 32) << "the block refused a move is still counted";

    // Not while the probe says the host is running.
    modhost::failModuleAllocation(0, &hostRunning);
    void *p = lib().malloc(8);
    EXPECT_NE(p, nullptr);
    EXPECT_FALSE(modhost::moduleAllocationFailed());
    lib().free(p);
}

} // namespace
