// The audio side's entries as the host calls them: the process entry against a plain function
// that makes the same host call, and the event entry.
#include "allocations.h"
#include "baselines.h"
#include "bench_host.h"
#include "entry_points.h"

#include <benchmark/benchmark.h>

namespace bench {
namespace {

constexpr int32_t kFrames = 64;

// The instance stays open on return: the caller must send DM_CLOSE once its last call is made.
SEModuleRecord *OpenAudioInstance() {
    auto *record = static_cast<SEModuleRecord *>(makeModule(0, SE_KIND_AUDIO, &AudioHost, 1));
    record->dispatcher(record, DM_OPEN, 0, 0, nullptr, 0.0f); // installs ProcessIdle
    return record;
}

void ProcessEntry(benchmark::State &state) {
    SEModuleRecord *record = OpenAudioInstance();
    // Read after DM_OPEN, since opening installs the process function; a pointer taken earlier
    // would not be the one measured here.
    const SEProcessFunction process = record->process_function;
    void *instance = record->instance;
    for (auto _ : state) {
        process(instance, 0, kFrames);
    }
    // Counted before DM_CLOSE because the lambda still uses the instance. Three allocations over
    // the 1000 calls would report 0.003.
    CountAllocations(state, 1000, [&] { process(instance, 0, kFrames); });
    record->dispatcher(record, DM_CLOSE, 0, 0, nullptr, 0.0f);
}
BENCHMARK(ProcessEntry);

void RunPlain(benchmark::State &state, SEProcessFunction entry) {
    // Lives on this stack frame, which outlasts the loop, so nothing needs closing afterwards.
    PlainInstance plain{&AudioHost, SEModuleRecord{}};
    const SEProcessFunction process = Opaque(entry);
    void *instance = Opaque<void *>(&plain);
    for (auto _ : state) {
        process(instance, 0, kFrames);
    }
}

void PlainProcessFunction(benchmark::State &state) { RunPlain(state, &PlainProcess); }
BENCHMARK(PlainProcessFunction);

void PlainProcessCatchingFunction(benchmark::State &state) { RunPlain(state, &PlainProcessCatching); }
BENCHMARK(PlainProcessCatchingFunction);

void EventEntry(benchmark::State &state) {
    SEModuleRecord *record = OpenAudioInstance();
    // Clock and time stamp are both 100 and neither moves, so each iteration delivers the same
    // event, stamped with the current sample.
    g_host.sample_clock = 100;
    SEEvent event{};
    event.time_stamp = 100;
    event.event_type = 2; // reaches OnEventType2
    event.int_value = 1;
    for (auto _ : state) {
        // The function pointer is loaded from the record at each call, unlike in ProcessEntry, so
        // the timing includes that load.
        record->event_function(record->instance, &event);
    }
    CountAllocations(state, 1000, [&] { record->event_function(record->instance, &event); });
    record->dispatcher(record, DM_CLOSE, 0, 0, nullptr, 0.0f);
    // g_host is shared by the program's benchmarks, so the clock goes back to its initial value
    // for whichever runs next.
    g_host.sample_clock = 0;
}
BENCHMARK(EventEntry);

} // namespace
} // namespace bench
