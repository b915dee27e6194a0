// Checks of the library's two exports: loading, the module scan, makeModule's answers.
#include "instance/HostFailures.h"
#include "probes/AllocationCounter.h"
#include "validate/checks/CheckSupport.h"
#include "validate/checks/Checks.h"

#include <chrono>
#include <climits>
#include <cstring>

namespace modhost::validate {

namespace {

constexpr int32_t kScanLimit = 1000;
constexpr std::size_t kTextLimit = 4096;

Outcome exportsResolve(const CheckContext &context) {
    Probe probe(context); // ModuleLibrary::open resolves both exports or refuses the library
    return probe.pass();
}

// A text the module hands out: null is allowed (no text), else zero-terminated within the limit.
std::string badText(const char *text, const char *field) {
    if (text != nullptr && strnlen(text, kTextLimit) == kTextLimit) {
        return std::string(field) + " is not zero-terminated within " + std::to_string(kTextLimit) + " bytes";
    }
    return {};
}

Outcome scan(const CheckContext &context) {
    Probe probe(context);
    int32_t count = 0;
    for (; count < kScanLimit; ++count) {
        SEModuleProperties p{};
        if (probe.library().getModuleProperties(count, &p) == 0) {
            break;
        }
        for (const std::string &problem : {badText(p.name, "name"), badText(p.id, "id"), badText(p.about, "about")}) {
            if (!problem.empty()) {
                return probe.fail("module " + std::to_string(count) + ": " + problem);
            }
        }
    }
    if (count == kScanLimit) {
        return probe.fail("getModuleProperties answered true for every index up to " + std::to_string(kScanLimit) +
                          "; a host scans 0, 1, ... until it answers false");
    }
    for (int32_t far : {-1, -2, INT_MIN, count + 1, count + 1000, 1000000, INT_MAX}) {
        SEModuleProperties p{};
        if (probe.library().getModuleProperties(far, &p) != 0) {
            return probe.fail("getModuleProperties answered true for index " + std::to_string(far) + ", past the " +
                              std::to_string(count) + " modules the scan found; expected false");
        }
    }
    return probe.pass();
}

Outcome scanTime(const CheckContext &context) {
    Probe probe(context);
    const auto start = std::chrono::steady_clock::now();
    probe.library().modules(kScanLimit);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms > 100.0) {
        return probe.warn("the module scan took " + std::to_string(static_cast<int>(ms)) +
                          " ms; a host scanning its modules folder expects it under 100 ms");
    }
    return probe.pass();
}

// The three property words are the host application's to read; a module that leaves them all 0
// is most likely one that forgot them (the family's modules give 0x200, 0x100 and 0x8B6).
Outcome propertyWords(const CheckContext &context) {
    Probe probe(context);
    SEModuleProperties p{};
    if (probe.library().getModuleProperties(context.module, &p) == 0) {
        return probe.skip("getModuleProperties answered false for module " + std::to_string(context.module));
    }
    if (p.word_a == 0 && p.word_b == 0 && p.common_word == 0) {
        return probe.warn("the property words word_a, word_b and common_word are all 0; the host application reads "
                          "them to place and show the module: give the family's values (0x200, 0x100 and 0x8B6; "
                          "common_word for every index)");
    }
    return probe.pass();
}

Outcome unknownModule(const CheckContext &context) {
    Probe probe(context);
    const int32_t count = static_cast<int32_t>(probe.library().modules(kScanLimit).size());
    struct Ask {
        int32_t index, kind;
    };
    const Ask asks[] = {{count, SE_KIND_AUDIO}, {count, SE_KIND_GUI}, {-1, SE_KIND_AUDIO}, {INT_MAX, SE_KIND_GUI},
                        {context.module, 0},    {context.module, 3},  {context.module, -1}};
    for (const Ask &a : asks) {
        AudioInstance host(probe.trace());
        if (host.make(probe.library(), a.index, a.kind) != nullptr) {
            return probe.fail("makeModule(index " + std::to_string(a.index) + ", kind " + std::to_string(a.kind) +
                              ") answered an instance; for an unknown module or kind it must answer null");
        }
    }
    return probe.pass();
}

Outcome independentInstances(const CheckContext &context) {
    Probe probe(context);
    auto first = probe.startSession();
    auto second = probe.startSession();
    const auto *a1 = first->audio().record();
    const auto *a2 = second->audio().record();
    const auto *g1 = first->gui().record();
    const auto *g2 = second->gui().record();
    if (a1 == a2 || a1->instance == a2->instance) {
        return probe.fail("two makeModule calls for the audio side answered the same record or instance");
    }
    if (g1 == g2 || g1->instance == g2->instance) {
        return probe.fail("two makeModule calls for the user-interface side answered the same record or instance");
    }
    // Closing one leaves the other whole.
    first->finish();
    second->audio().processBlock();
    const std::vector<PinDescription> pins = second->audio().describePins(Session::kPinLimit);
    if (pins.size() != second->pins().size()) {
        return probe.fail("closing one instance changed the pin descriptions of another");
    }
    return probe.pass();
}

#if defined(_WIN32)
} // namespace
} // namespace modhost::validate
#include <windows.h>
// windows.h first.
#include <tlhelp32.h>
namespace modhost::validate {
namespace {

struct Footprint {
    long tls_free = 0;
    long heap_blocks = 0;
    unsigned long handles = 0;
};

// The causes known to leave each kind of thing behind, and what to change. A host that loads and
// frees a library for long enough (a rescan of its modules, projects opened and closed) runs out
// of what every load keeps.
constexpr const char kPosixThreadsCause[] =
    "A library built with MinGW's posix thread model does this: its C++ runtime brings in winpthread, "
    "which takes a thread-local slot at every load, and a host runs out of slots after about a thousand "
    "loads. Build the library with the win32 thread model (i686-w64-mingw32-g++-win32; "
    "se_sdk2_add_module does it).";
constexpr const char kRuntimePoolCause[] =
    "The C++ runtime linked into the library keeps its exception pool (about 19 KB) and more for the life "
    "of the process unless the library releases it when it is freed: give it a DllMain that calls "
    "__gnu_cxx::__freeres() on DLL_PROCESS_DETACH (the framework's, which se_sdk2_add_module links in).";
constexpr const char kUnwinderLockCause[] =
    "With the win32 thread model libgcc's unwinder makes a semaphore at every load and never closes it, "
    "unless the library closes it when it is freed (se_sdk2_add_module links the unwinder's frame "
    "registry in with that fix).";

Footprint footprint() {
    Footprint f;
    // Free thread-local slots: take them all, count, give them back.
    std::vector<DWORD> slots;
    for (DWORD s; (s = TlsAlloc()) != TLS_OUT_OF_INDEXES;) {
        slots.push_back(s);
    }
    f.tls_free = static_cast<long>(slots.size());
    for (DWORD s : slots) {
        TlsFree(s);
    }
    // Every heap of the process: the C runtime a module links may keep one of its own.
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    for (DWORD h = 0; h < count && h < 256; ++h) {
        PROCESS_HEAP_ENTRY entry{};
        HeapLock(heaps[h]);
        while (HeapWalk(heaps[h], &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
                ++f.heap_blocks;
            }
        }
        HeapUnlock(heaps[h]);
    }
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    f.handles = handles;
    return f;
}
#endif

void cycle(const CheckContext &context) {
    Probe probe(context);
    auto session = probe.startSession();
    exercise(*session);
    session->finish();
}

Outcome loadCycles(const CheckContext &context) {
    constexpr int kCycles = 60;
    cycle(context);
    cycle(context);
#if defined(_WIN32)
    const Footprint before = footprint();
    for (int k = 0; k < kCycles; ++k) {
        cycle(context);
    }
    const Footprint after = footprint();
    Probe probe(context);
    if (after.tls_free < before.tls_free) {
        return probe.fail(std::to_string(before.tls_free - after.tls_free) + " thread-local slots were taken in " +
                          std::to_string(kCycles) + " load/free cycles and never given back. " + kPosixThreadsCause);
    }
    if (after.heap_blocks > before.heap_blocks + 8) {
        return probe.fail(std::to_string(after.heap_blocks - before.heap_blocks) + " heap blocks were left behind by " +
                          std::to_string(kCycles) + " load/free cycles. " + kRuntimePoolCause);
    }
    if (after.handles > before.handles) {
        return probe.fail(std::to_string(after.handles - before.handles) + " handles were left open by " +
                          std::to_string(kCycles) + " load/free cycles. " + kUnwinderLockCause);
    }
    return probe.pass();
#else
    if (!allocationsCounted()) {
        Probe probe(context);
        return probe.skip("allocations cannot be counted on this platform");
    }
    const AllocationCounts before = allocationCounts();
    for (int k = 0; k < kCycles; ++k) {
        cycle(context);
    }
    const AllocationCounts after = allocationCounts();
    Probe probe(context);
    // A few bytes may stay with the system loader; a block per cycle may not.
    if (after.live_bytes - before.live_bytes > 4096) {
        return probe.fail(std::to_string(after.live_bytes - before.live_bytes) + " bytes stayed allocated after " +
                          std::to_string(kCycles) + " load/free cycles; a library freed must leave nothing behind");
    }
    return probe.pass();
#endif
}

} // namespace

std::vector<Check> libraryChecks() {
    return {
        {"library.exports", "Both exports, getModuleProperties and makeModule, resolve when the library is loaded.",
         exportsResolve},
        {"library.scan",
         "getModuleProperties answers false within 1000 indices; its texts are zero-terminated within 4096 bytes; "
         "negative and far indices answer false.",
         scan},
        {"library.scan-time", "The module scan takes under 100 ms (a warning otherwise).", scanTime},
        {"library.property-words",
         "The module's property words word_a, word_b and common_word are not all 0 (a warning otherwise).",
         propertyWords},
        {"library.unknown-module", "makeModule answers null for an unknown module index and for kinds 0, 3 and -1.",
         unknownModule},
        {"library.independent-instances",
         "Two makeModule calls give two distinct records and instances; closing one leaves the other working.",
         independentInstances},
        {"library.load-cycles",
         "Loading and freeing the library again and again leaves nothing behind: no heap, no thread-local slot, "
         "no handle.",
         loadCycles},
    };
}

} // namespace modhost::validate
