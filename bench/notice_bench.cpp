// GDM_PIN_VALUE_CHANGED notices on which the module does not act, against a dispatcher that only
// switches: one for a pin that is no trigger, one for COPY while it reads 1.0.
#include "allocations.h"
#include "baselines.h"
#include "bench_host.h"
#include "entry_points.h"
#include "pin_layout.h"

#include <benchmark/benchmark.h>

namespace bench {
namespace {

void RunNotices(benchmark::State &state, int32_t pin) {
    auto *record = static_cast<SEGuiRecord *>(makeModule(0, SE_KIND_GUI, &GuiHost, 1));
    const SEGuiDispatcherFunction dispatcher = record->dispatcher;
    for (auto _ : state) {
        dispatcher(record, GDM_PIN_VALUE_CHANGED, pin, 0, nullptr, 0.0f);
    }
    CountAllocations(state, 1000, [&] { dispatcher(record, GDM_PIN_VALUE_CHANGED, pin, 0, nullptr, 0.0f); });
    record->dispatcher(record, GDM_CLOSE, 0, 0, nullptr, 0.0f);
}

void NoticeOtherPin(benchmark::State &state) { RunNotices(state, textstash::kIoText); }
BENCHMARK(NoticeOtherPin);

void NoticeTriggerAt1(benchmark::State &state) {
    g_host.trigger = 1.0f; // one value read, nothing else
    RunNotices(state, textstash::kCopy);
    g_host.trigger = 0.0f;
}
BENCHMARK(NoticeTriggerAt1);

void SwitchOnly(benchmark::State &state) {
    SEGuiRecord record{};
    const SEGuiDispatcherFunction dispatcher = Opaque<SEGuiDispatcherFunction>(&SwitchOnlyDispatcher);
    for (auto _ : state) {
        benchmark::DoNotOptimize(dispatcher(&record, GDM_PIN_VALUE_CHANGED, textstash::kCopy, 0, nullptr, 0.0f));
    }
}
BENCHMARK(SwitchOnly);

} // namespace
} // namespace bench
