// What one COPY notice costs the module, by text length, against a host that answers from fixed
// storage (so the figures are the module's own: two text readings, one copy, one write).
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/copy_bench
#include "GuiModule.h"
#include "pin_layout.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

struct QuietHost {
    std::string io_text;
    float copy = 0.0f;
    std::size_t written = 0;
};

QuietHost *g_host = nullptr;

intptr_t SE_CALL answer(void *, int32_t opcode, int32_t, int32_t, void *ptr, float) {
    switch (opcode) {
    case GAM_GET_PIN_VALUE: std::memcpy(ptr, &g_host->copy, 4); return 0;
    case GAM_GET_PIN_TEXT: return reinterpret_cast<intptr_t>(g_host->io_text.c_str());
    case GAM_SET_PIN_TEXT: g_host->written += std::strlen(static_cast<const char *>(ptr)); return 0;
    default: return 0;
    }
}

void CopyNotice(benchmark::State &state) {
    QuietHost host;
    host.io_text.assign(static_cast<std::size_t>(state.range(0)), 'x');
    g_host = &host;
    auto *gui = new GuiModule(&answer, 1);
    SEGuiRecord *record = gui->GetRecord();
    for (auto _ : state) {
        record->dispatcher(record, GDM_PIN_VALUE_CHANGED, textstash::kCopy, 0, nullptr, 0.0f);
    }
    benchmark::DoNotOptimize(host.written);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    record->dispatcher(record, GDM_CLOSE, 0, 0, nullptr, 0.0f);
    g_host = nullptr;
}
BENCHMARK(CopyNotice)->RangeMultiplier(16)->Range(16, 16 << 20);

void IgnoredNotice(benchmark::State &state) {
    QuietHost host;
    host.copy = 1.0f; // a positive trigger: one value read, nothing else
    g_host = &host;
    auto *gui = new GuiModule(&answer, 1);
    SEGuiRecord *record = gui->GetRecord();
    for (auto _ : state) {
        record->dispatcher(record, GDM_PIN_VALUE_CHANGED, textstash::kCopy, 0, nullptr, 0.0f);
    }
    record->dispatcher(record, GDM_CLOSE, 0, 0, nullptr, 0.0f);
    g_host = nullptr;
}
BENCHMARK(IgnoredNotice);

} // namespace

BENCHMARK_MAIN();
