// Allocation in the module: the out-of-memory paths and the allocations a copy or paste makes.
//
// The notices here are sent through a stub host that allocates nothing while it answers, so the
// counts are the module's own.
#include "GuiModule.h"
#include "SEModule_base.h"
#include "counting_allocator.h"
#include "entry_points.h"
#include "instance/AudioInstance.h"
#include "pin_layout.h"
#include "stub_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace testing_support;
using namespace textstash;
namespace ca = counting_allocator;

namespace {

// A host holding the four pin values in fixed storage: answering allocates nothing.
class QuietHost : public ::testing::Test {
  protected:
    void SetUp() override {
        texts[kIoText] = std::string(1000, 't');
        texts[kBuffer] = "";
        writes.reserve(16);
        host.reserve(16);
        host.answerWith([this](const StubCall &c) -> intptr_t {
            switch (c.opcode) {
            case GAM_GET_PIN_VALUE: std::memcpy(c.pointer, &values[c.index], 4); return 0;
            case GAM_GET_PIN_TEXT: return reinterpret_cast<intptr_t>(texts[c.index].c_str());
            case GAM_SET_PIN_TEXT:
                writes.push_back(c.index);
                written_length = std::strlen(static_cast<const char *>(c.pointer));
                return 0;
            default: return 0;
            }
        });
        gui = new GuiModule(StubHost::callback(), 1);
        record = gui->GetRecord();
    }
    void TearDown() override {
        ca::stopFailing();
        record->dispatcher(record, GDM_CLOSE, 0, 0, nullptr, 0.0f);
    }
    intptr_t notice(int32_t pin) {
        // The stub's call log must not grow (and allocate) during the measured notice.
        host.clear();
        return record->dispatcher(record, GDM_PIN_VALUE_CHANGED, pin, 0, nullptr, 0.0f);
    }
    std::vector<int32_t> opcodes() const {
        std::vector<int32_t> out;
        for (const StubCall &c : host.calls())
            out.push_back(c.opcode);
        return out;
    }

    StubHost host;
    std::string texts[4];
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<int32_t> writes;
    size_t written_length = 0;
    GuiModule *gui = nullptr;
    SEGuiRecord *record = nullptr;
};

TEST_F(QuietHost, AnActingCopyOfALongTextMakesExactlyOneAllocation) {
    for (int32_t trigger : {kCopy, kPaste}) {
        if (trigger == kPaste) {
            texts[kBuffer] = std::string(5000, 'b');
        }
        ca::Scope scope;
        EXPECT_EQ(notice(trigger), 0);
        EXPECT_EQ(scope.allocations(), 1u) << trigger;
        EXPECT_EQ(scope.live(), 0) << trigger;
    }
    EXPECT_EQ(writes, (std::vector<int32_t>{kBuffer, kIoText}));
    EXPECT_EQ(written_length, 5000u);
}

TEST_F(QuietHost, NoticesThatDoNotActAllocateNothing) {
    values[kCopy] = 1.0f;
    ca::Scope positive;
    notice(kCopy);
    EXPECT_EQ(positive.allocations(), 0u);

    values[kPaste] = 0.0f;
    texts[kBuffer] = "x";
    ca::Scope short_text;
    notice(kPaste);
    EXPECT_EQ(short_text.allocations(), 0u);

    ca::Scope other_pins;
    notice(kIoText);
    notice(kBuffer);
    notice(17);
    EXPECT_EQ(other_pins.allocations(), 0u);
    EXPECT_TRUE(writes.empty());
}

TEST_F(QuietHost, OutOfMemoryAbandonsTheCopyAndTheHostGoesOn) {
    ca::Scope scope;
    ca::failAfter(0);
    EXPECT_EQ(notice(kCopy), 0);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(scope.live(), 0);
    EXPECT_EQ(opcodes(), (std::vector<int32_t>{GAM_GET_PIN_VALUE, GAM_GET_PIN_TEXT, GAM_GET_PIN_TEXT}));

    // The next copy works again.
    EXPECT_EQ(notice(kCopy), 0);
    EXPECT_EQ(writes, (std::vector<int32_t>{kBuffer}));
}

TEST_F(QuietHost, WideTextReleasesItsBufferWhenTheResultCannotBeBuilt) {
    host.answerWith([](const StubCall &c) -> intptr_t {
        if (c.pointer == nullptr) {
            return 100; // long enough that the result needs memory of its own
        }
        auto *units = static_cast<char16_t *>(c.pointer);
        std::fill(units, units + 99, u'w');
        units[99] = 0;
        return 0;
    });
    ca::Scope scope;
    ca::failAfter(1); // the buffer is had, the result is not
    EXPECT_THROW(gui->GetPin(kIoText).GetWideText(), std::bad_alloc);
    EXPECT_EQ(scope.live(), 0);
    EXPECT_EQ(host.calls().size(), 2u);
    EXPECT_EQ(gui->GetPin(kIoText).GetWideText().size(), 99u);
}

TEST(MakeModuleMemory, AFailedAllocationAnswersNullAndLeavesNothingBehind) {
    for (int32_t kind : {1, 2}) {
        ca::Scope scope;
        ca::failAfter(0);
        EXPECT_EQ(makeModule(0, kind, StubHost::callback(), 1), nullptr) << kind;
        EXPECT_EQ(scope.live(), 0) << kind;
    }
}

TEST(MakeModuleMemory, UnknownKindsAndIndicesAllocateNothing) {
    ca::Scope scope;
    for (int32_t kind : {0, 3, -1}) {
        EXPECT_EQ(makeModule(0, kind, StubHost::callback(), 1), nullptr);
    }
    EXPECT_EQ(makeModule(1, 1, StubHost::callback(), 1), nullptr);
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST(OpenMemory, APinArrayThatCannotBeHadLeavesTheInstanceWithoutPins) {
    modhost::CallTrace trace{modhost::CallTrace::Retention::KeepAll};
    modhost::AudioInstance host(trace);
    void *record = makeModule(0, 1, modhost::AudioInstance::callback(), host.handle());
    ASSERT_NE(record, nullptr);
    host.attach(static_cast<SEModuleRecord *>(record));
    host.setPinCount(4);
    // The trace's own growth comes first: reserve it, then fail the pin array.
    auto *module = static_cast<SEModule_base *>(static_cast<SEModuleRecord *>(record)->instance);
    trace.reserve(64);
    ca::failAfter(0);
    host.open();
    ca::stopFailing();
    EXPECT_EQ(module->PinCount(), 0);
    host.processBlock(); // the idle function still runs
    EXPECT_EQ(trace.records().back().opcode, 10);
    // The host counted four pins and may tell them a status: the instance drops it.
    host.addEvent(SEEvent{host.sampleClock(), EVT_PIN_STATUS, 2, 0, 1, 0});
    host.processBlock();
    EXPECT_EQ(trace.records().back().opcode, 10);
}

} // namespace
