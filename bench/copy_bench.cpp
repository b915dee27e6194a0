// An acting COPY notice by text length, the host's storing of the text included, against one
// malloc + memcpy + free of the same length.
#include "allocations.h"
#include "bench_host.h"
#include "copy_sizes.h"
#include "entry_points.h"
#include "pin_layout.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {
namespace {

void SizeArguments(benchmark::internal::Benchmark *b) {
    for (int64_t size : kCopySizes) {
        b->Arg(size);
    }
}

// Few operations for the count: each one moves the whole text three times.
int CountedCopies(std::size_t size) { return size >= (1u << 20) ? 2 : 100; }

void CopyNotice(benchmark::State &state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    g_host.source_text.assign(size, 'x');
    std::string().swap(g_host.stored_text);
    g_host.stored_text.reserve(size); // the host's storage is there before the first copy
    g_host.trigger = 0.0f;            // COPY reads 0.0: the copy acts
    auto *record = static_cast<SEGuiRecord *>(makeModule(0, SE_KIND_GUI, &GuiHost, 1));
    const SEGuiDispatcherFunction dispatcher = record->dispatcher;
    for (auto _ : state) {
        dispatcher(record, GDM_PIN_VALUE_CHANGED, textstash::kCopy, 0, nullptr, 0.0f);
    }
    if (g_host.stored_text.size() != size) {
        state.SkipWithError("the host did not receive the copied text");
    }
    CountAllocations(state, CountedCopies(size),
                     [&] { dispatcher(record, GDM_PIN_VALUE_CHANGED, textstash::kCopy, 0, nullptr, 0.0f); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    record->dispatcher(record, GDM_CLOSE, 0, 0, nullptr, 0.0f);
    std::string().swap(g_host.source_text);
    std::string().swap(g_host.stored_text);
}
BENCHMARK(CopyNotice)->Apply(SizeArguments);

void MallocMemcpyFree(benchmark::State &state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string source(size, 'x');
    for (auto _ : state) {
        void *copy = std::malloc(size);
        std::memcpy(copy, source.data(), size);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        std::free(copy);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(MallocMemcpyFree)->Apply(SizeArguments);

} // namespace
} // namespace bench
