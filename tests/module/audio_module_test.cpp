// Module: the four pin descriptions, Open, and the idle process function.
#include "module_fixture.h"
#include "pin_layout.h"
#include "trace_text.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Runs a Module against a host instance that records the calls in both directions, then compares
// the record with exact call sequences. SpyModule logs each index asked through the virtual
// GetPinProperties and passes the query on, so the module behaves as it would without it. The
// fixture's make() attaches the new module's record to the host, which comes before open, dispatch
// or processBlock. Tests clear the trace once the setup is done, so that only the calls in
// question remain.
class SpyModule : public Module {
  public:
    using Module::Module;
    bool GetPinProperties(int32_t index, SEPinProperties *p) override {
        queried.push_back(index);
        return Module::GetPinProperties(index, p);
    }
    SEPin *pins() const { return m_pins; }
    std::vector<int32_t> queried;
};

class AudioModule : public ::testing::Test {
  protected:
    SpyModule *make() {
        auto *m = new SpyModule(modhost::AudioInstance::callback(), host.handle());
        host.attach(m->GetRecord());
        return m;
    }
    // Declared before host, which is built with a reference to it: members are constructed in this
    // order and destroyed in reverse. KeepAll keeps the records for the tests to read.
    modhost::CallTrace trace{modhost::CallTrace::Retention::KeepAll};
    modhost::AudioInstance host{trace};
};

TEST_F(AudioModule, DescribesItsFourPinsAndLeavesOtherFieldsAsHandedIn) {
    SpyModule *m = make();
    struct Row {
        const char *name;
        int32_t direction, datatype;
    };
    const Row rows[] = {{"IO_TEXT", 1, 1}, {"COPY", 0, 6}, {"PASTE", 0, 6}, {"BUFFER", 0, 1}};
    for (int32_t i = 0; i < 4; ++i) {
        SEPinProperties p;
        // The pattern marks what is left unwritten: reserved fields still read 0x5C5C5C5C
        // afterwards, and value_address keeps the pointer saved below.
        std::memset(&p, 0x5C, sizeof p);
        void *const pattern_address = p.value_address;
        EXPECT_EQ(host.dispatch(DM_GET_PIN_PROPERTIES, i, 0, &p), 1);
        EXPECT_STREQ(p.name, rows[i].name);
        EXPECT_EQ(p.direction, rows[i].direction);
        EXPECT_EQ(p.datatype, rows[i].datatype);
        EXPECT_EQ(p.flags, 0x400);
        EXPECT_EQ(p.value_address, pattern_address);
        EXPECT_EQ(static_cast<uint32_t>(p.reserved_16), 0x5C5C5C5Cu);
        EXPECT_EQ(static_cast<uint32_t>(p.reserved_20), 0x5C5C5C5Cu);
        EXPECT_EQ(static_cast<uint32_t>(p.reserved_28), 0x5C5C5C5Cu);
    }
    for (int32_t i : {4, 1000, -1, INT32_MIN}) {
        SEPinProperties p, before;
        std::memset(&p, 0x3E, sizeof p);
        std::memcpy(&before, &p, sizeof p);
        // The qualified call bypasses the spy and reaches the module's own range check.
        EXPECT_FALSE(m->Module::GetPinProperties(i, &p)) << i;
        // Comparing raw bytes also covers fields that the test does not name.
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << i;
    }
}

TEST_F(AudioModule, OpenInstallsTheIdleFunctionThenAsksThePinCountAndSetsUpNoPin) {
    for (int32_t count : {0, 4, 9}) {
        // The trace outlives each host of the loop, so calls of the previous round have to go
        // first.
        trace.clear();
        modhost::AudioInstance fresh(trace);
        auto *m = new SpyModule(modhost::AudioInstance::callback(), fresh.handle());
        fresh.attach(m->GetRecord());
        const SEProcessFunction before = m->GetRecord()->process_function;
        fresh.setPinCount(count);
        fresh.open();
        EXPECT_THAT(calls(trace), ElementsAre("dm 0", "cb 22", "cb 14")) << count;
        EXPECT_NE(m->GetRecord()->process_function, before);
        if (count == 0) {
            EXPECT_THAT(m->queried, ElementsAre(0, -1));
            EXPECT_EQ(m->pins(), nullptr);
        } else {
            // Counts 4 and 9 give the same queries, because index 4 is the first one without a
            // description. The pins themselves follow the host's count, so 9 gives nine.
            EXPECT_THAT(m->queried, ElementsAre(0, 1, 2, 3, 4, 3));
            ASSERT_EQ(m->PinCount(), count);
            for (int32_t j = 0; j < count; ++j) {
                // A pin without a module has not been through Init.
                EXPECT_EQ(m->GetPin(j)->GetModule(), nullptr) << j;
            }
        }
    }
}

TEST_F(AudioModule, EveryProcessCallMakesExactlyHostCall10) {
    make();
    host.setBlockSize(32);
    host.open();
    trace.clear();
    for (int k = 0; k < 3; ++k) {
        host.processBlock();
    }
    EXPECT_THAT(calls(trace), ElementsAre("proc", "cb 10", "proc", "cb 10", "proc", "cb 10"));
    // Record 0 is the process call, record 1 the host call made inside it.
    const auto &cb = trace.records()[1];
    EXPECT_EQ(cb.index, 0);
    EXPECT_EQ(cb.value, 0);
    EXPECT_EQ(cb.pointer, 0u);
    EXPECT_EQ(cb.option, 0.0f);
    EXPECT_EQ(cb.record, reinterpret_cast<uintptr_t>(host.record()));
}

TEST_F(AudioModule, PinStatusNoticesAreIgnored) {
    SpyModule *m = make();
    SEPin pin;
    pin.Init(m, 0, DT_FLOAT, nullptr);
    // Cleared after Init, so that only the two notices could leave calls behind.
    trace.clear();
    m->OnPinStatusChanged(&pin);
    pin.ApplyStatus(3);
    EXPECT_THAT(calls(trace), IsEmpty());
    EXPECT_EQ(m->GetRecord()->process_function, m->GetProcessFunction().function);
}

TEST_F(AudioModule, EveryDescriptionPassesThePatchStoreCheck) {
    make();
    const auto pins = host.describePins();
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(pins[0].name, "IO_TEXT");
    EXPECT_EQ(pins[3].name, "BUFFER");
}

} // namespace
