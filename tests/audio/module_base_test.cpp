// SEModule_base: the record, the dispatcher, events and the process function.
#include "instance/CallScope.h"
#include "test_modules.h"
#include "trace_text.h"

#include <gmock/gmock.h>

#include <cstring>
#include <stdexcept>

using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Copies the four bytes out with memcpy, so a field of any type can be read as a 32-bit word
// without breaking the aliasing rules. The caller keeps offset + 4 within the record.
uint32_t word(const void *record, size_t offset) {
    uint32_t w;
    std::memcpy(&w, static_cast<const unsigned char *>(record) + offset, 4);
    return w;
}

using ModuleBase = AudioFixture;

TEST_F(ModuleBase, FreshInstanceHasCompleteRecordAndDefaultsAndMakesNoHostCall) {
    TestModule *m = make();
    SEModuleRecord *r = m->GetRecord();
    EXPECT_EQ(word(r, 0), 0x5345504Cu);
    EXPECT_EQ(word(r, 4), 1u);
    EXPECT_EQ(static_cast<int32_t>(word(r, 8)), host.handle());
    EXPECT_EQ(r->instance, static_cast<SEModule_base *>(m));
    EXPECT_EQ(r->reserved1, 0);
    EXPECT_NE(r->dispatcher, nullptr);
    EXPECT_NE(r->process_function, nullptr);
    EXPECT_NE(r->event_function, nullptr);
    for (int32_t w : r->reserved2) {
        EXPECT_EQ(w, 0);
    }
    // Fields behind the first pointer move when pointers are wider than 4 bytes, so the raw check
    // of bytes 32 to 47 is made only on 32-bit builds.
    if (sizeof(void *) == 4) {
        for (size_t offset = 32; offset < 48; offset += 4) {
            EXPECT_EQ(word(r, offset), 0u) << offset;
        }
    }
    EXPECT_EQ(m->SampleRate(), 44100.0f);
    EXPECT_EQ(m->BlockSize(), 1024);
    EXPECT_EQ(m->pins(), nullptr);
    EXPECT_EQ(r->process_function, m->GetProcessFunction().function);
    EXPECT_EQ(m->GetProcessFunction().adjustment, 0);
    SEPinProperties p{};
    // The qualified call goes past any override in TestModule and reaches the base class's own
    // version, which answers false.
    EXPECT_FALSE(m->SEModule_base::GetPinProperties(0, &p));
    EXPECT_THAT(calls(trace), IsEmpty());
}

TEST_F(ModuleBase, OpcodesWithoutActionAnswerZeroAndChangeNothing) {
    TestModule *m = make({description(DT_FLOAT)});
    for (int32_t opcode : {4, 5, 9, 11, 14, 200, -1, 0x7FFFFFFF}) {
        // Index, value, pointer and float are all nonzero, so an opcode that wrongly took one of
        // them over would show in the rate, the block size, the pins or the log.
        EXPECT_EQ(host.dispatch(opcode, 3, 7, m, 0.25f), 0) << opcode;
    }
    EXPECT_EQ(m->SampleRate(), 44100.0f);
    EXPECT_EQ(m->BlockSize(), 1024);
    EXPECT_EQ(m->pins(), nullptr);
    EXPECT_THAT(*log, IsEmpty());
    EXPECT_THAT(callbacks(trace), IsEmpty());
}

// The arguments an opcode should not read hold other numbers: the rate must come from the float
// 0.5 and not from the two nines, the block size from the value 256 and not from index 9 or float
// 3.0. The last rate check shows that setting the block size leaves the rate alone.
TEST_F(ModuleBase, SampleRateAndBlockSizeComeFromTheirArgumentsWithoutHostCalls) {
    TestModule *m = make();
    EXPECT_EQ(host.dispatch(DM_SET_SAMPLE_RATE, 9, 9, nullptr, 0.5f), 0);
    EXPECT_EQ(m->SampleRate(), 0.5f);
    EXPECT_EQ(host.dispatch(DM_SET_BLOCK_SIZE, 9, 256, nullptr, 3.0f), 0);
    EXPECT_EQ(m->BlockSize(), 256);
    EXPECT_EQ(m->SampleRate(), 0.5f);
    EXPECT_THAT(callbacks(trace), IsEmpty());
}

// Float arguments on their way through the audio side: each path takes a float with the given
// bits in and answers the bits that arrived at its end, read with memcpy.
constexpr uint32_t kSignalingNaNs[] = {0x7F800001u, 0xFF800001u}; // an x87 load would quiet both

// The four bytes of a float as they lie in memory. Read one at a time through volatile: a plain
// copy of a float object may be compiled as a float load, which would quiet a signaling NaN.
uint32_t bytesOf(const float &value) {
    const volatile unsigned char *in = reinterpret_cast<const volatile unsigned char *>(&value);
    unsigned char bytes[sizeof value];
    for (std::size_t k = 0; k < sizeof value; ++k) {
        bytes[k] = in[k];
    }
    uint32_t bits;
    std::memcpy(&bits, bytes, sizeof bits);
    return bits;
}

uint32_t g_host_option_bits = 0;

// Host callback for RateModule. It answers 0 to every opcode and leaves the float's bits in the
// global, from where the test reads them once CallHost has returned.
intptr_t SE_CALL keepHostOption(void *, int32_t, int32_t, int32_t, void *, float option) {
    g_host_option_bits = bytesOf(option);
    return 0;
}

class RateModule : public SEModule_base {
  public:
    using SEModule_base::SEModule_base;
    // Copies the member's bytes inside the class, because handing the rate out as a float return
    // value could itself change a signaling NaN's bits on x87.
    uint32_t storedRateBits() const {
        uint32_t bits;
        std::memcpy(&bits, &m_sample_rate, sizeof bits);
        return bits;
    }
};

// One route for a float. The lambdas in the table capture nothing, so each converts to the plain
// function pointer in carry; it takes bits and gives back bits, which keeps floats out of the test
// loop.
struct AudioFloatPath {
    const char *name;
    uint32_t (*carry)(RateModule *m, uint32_t bits);
};

const AudioFloatPath kAudioFloatPaths[] = {
    {"DM_SET_SAMPLE_RATE into the stored rate",
     [](RateModule *m, uint32_t bits) {
         m->GetRecord()->dispatcher(m->GetRecord(), DM_SET_SAMPLE_RATE, 0, 0, nullptr, se::FloatOf(bits));
         return m->storedRateBits();
     }},
    {"CallHost to the host's option",
     [](RateModule *m, uint32_t bits) {
         m->CallHost(5, 0, 0, nullptr, se::FloatOf(bits));
         return g_host_option_bits;
     }},
};

TEST(ModuleBaseFloatArguments, SignalingNaNsPassEveryPathBitForBit) {
    for (const AudioFloatPath &path : kAudioFloatPaths) {
        for (uint32_t bits : kSignalingNaNs) {
            auto *m = new RateModule(&keepHostOption, 1);
            // Cleared each round, so bits left from an earlier round cannot pass for a fresh
            // arrival.
            g_host_option_bits = 0;
            EXPECT_EQ(path.carry(m, bits), bits) << path.name << ", bits 0x" << std::hex << bits;
            // DM_CLOSE destroys the module made with new above, so there is no delete and m must
            // not be used afterwards.
            EXPECT_EQ(m->GetRecord()->dispatcher(m->GetRecord(), DM_CLOSE, 0, 0, nullptr, 0.0f), 1);
        }
    }
}

TEST_F(ModuleBase, PinPropertiesFillTheHostsRecordWithoutClearingIt) {
    int variable = 0;
    make({description(DT_FLOAT, IO_PRIVATE, DR_OUT, &variable, "gain")});
    SEPinProperties p;
    // Bytes the module leaves alone keep the 0xA5 pattern: the two reserved fields must still read
    // 0xA5A5A5A5, while the named fields must have been written over it.
    std::memset(&p, 0xA5, sizeof p);
    EXPECT_EQ(host.dispatch(DM_GET_PIN_PROPERTIES, 0, 0, &p), 1);
    EXPECT_STREQ(p.name, "gain");
    EXPECT_EQ(p.datatype, DT_FLOAT);
    EXPECT_EQ(p.direction, DR_OUT);
    EXPECT_EQ(p.value_address, &variable);
    EXPECT_EQ(static_cast<uint32_t>(p.reserved_16), 0xA5A5A5A5u);
    EXPECT_EQ(static_cast<uint32_t>(p.reserved_28), 0xA5A5A5A5u);

    SEPinProperties q{};
    // With one description only index 0 exists; these are one past the end, far past it and below
    // it.
    for (int32_t index : {1, 100, -1}) {
        EXPECT_EQ(host.dispatch(DM_GET_PIN_PROPERTIES, index, 0, &q), 0) << index;
    }
}

TEST_F(ModuleBase, Opcode8CallsTheIndexHookOnlyForPositiveIndices) {
    make();
    host.dispatch(8, 0);
    host.dispatch(8, -5);
    host.dispatch(8, 3);
    // The general hook logs "code8" for all three calls; only index 3 adds a second entry, after
    // it. Zero counts as not positive.
    EXPECT_THAT(*log, ElementsAre("code8", "code8", "code8", "code8index 3"));
}

TEST_F(ModuleBase, Opcode12PassesValueIndexAndPointerInThatOrder) {
    make();
    int target = 0;
    EXPECT_EQ(host.dispatch(12, 5, 9, &target), 0);
    EXPECT_THAT(*log, ElementsAre("code12 9 5 ptr"));
}

// The answer to opcode 13 is the address of a record that both instances share, and each request
// makes its member name the asking instance's process function. What a holds therefore has to be
// checked before the second host asks: afterwards a and b are the same address and both show
// second's ProcessA.
TEST_F(ModuleBase, Opcode13SharesOneRecordAndNamesTheLastAskingInstance) {
    TestModule *first = make();
    modhost::AudioInstance other_host(trace, "audio2");
    auto *second = new TestModule(modhost::AudioInstance::callback(), other_host.handle(), {}, log);
    other_host.attach(second->GetRecord());
    second->SetProcessFunction(SEModule_base::ProcessMember<&TestModule::ProcessA>());

    auto *a = reinterpret_cast<SEProcessMemberInfo *>(host.dispatch(13));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->word0, 1);
    EXPECT_EQ(a->word1, 8);
    EXPECT_EQ(a->word3, 1002);
    EXPECT_EQ(a->member->function, first->GetRecord()->process_function);
    EXPECT_EQ(a->member->adjustment, 0);

    auto *b = reinterpret_cast<SEProcessMemberInfo *>(other_host.dispatch(13));
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->member->function, second->GetRecord()->process_function);
    EXPECT_NE(b->member->function, first->GetRecord()->process_function);
}

TEST_F(ModuleBase, CloseRunsCloseThenTheDestructorsAndAnswersOne) {
    make();
    EXPECT_EQ(host.close(), 1);
    // Close runs while the object still exists and the destructor follows in the same call. The
    // log is shared with the test, so it can be read after the module is gone.
    EXPECT_THAT(*log, ElementsAre("close", "destructor"));
    EXPECT_FALSE(host.alive());
}

// With a null callback CallHost answers 0 instead of calling. The clock then reads 0, and Open
// ends up with no pins although the module has a description to offer.
TEST(ModuleBaseWithoutHost, CallHostAnswersZeroAndOpenMakesNoPins) {
    auto log = std::make_shared<Log>();
    auto *m = new TestModule(nullptr, 7, {description(DT_FLOAT)}, log);
    EXPECT_EQ(m->CallHost(AM_PIN_COUNT), 0);
    EXPECT_EQ(m->SampleClock(), 0u);
    m->Open();
    EXPECT_EQ(m->pins(), nullptr);
    EXPECT_EQ(m->PinCount(), 0);
    m->GetRecord()->process_function(m->GetRecord()->instance, 0, 64); // ProcessNothing
    EXPECT_EQ(m->GetRecord()->dispatcher(m->GetRecord(), DM_CLOSE, 0, 0, nullptr, 0.0f), 1);
}

TEST_F(ModuleBase, ProcessFunctionSwapsAreAnnouncedOnlyWhenTheMemberChanges) {
    TestModule *m = make();
    const SEProcessFunction nothing = m->GetRecord()->process_function;
    // A new module already has ProcessNothing, so setting it again is no change and the host hears
    // nothing.
    m->SetProcessFunction(SEModule_base::ProcessMember<&TestModule::ProcessNothing>());
    EXPECT_THAT(callbacks(trace), IsEmpty());

    m->SetProcessFunction(SEModule_base::ProcessMember<&TestModule::ProcessA>());
    EXPECT_THAT(callbacks(trace), ElementsAre("cb 22"));
    EXPECT_NE(m->GetRecord()->process_function, nothing);
    EXPECT_EQ(m->GetRecord()->process_function, m->GetProcessFunction().function);

    m->SetProcessFunction(SEModule_base::ProcessMember<&TestModule::ProcessA>());
    EXPECT_THAT(callbacks(trace), ElementsAre("cb 22"));

    host.setBlockSize(64);
    host.processBlock();
    m->SetProcessFunction(SEModule_base::ProcessMember<&TestModule::ProcessB>());
    host.processBlock();
    EXPECT_THAT(*log, ElementsAre("A 64", "B 64"));
    EXPECT_EQ(host.processFunctionChanges(), 2);
}

class ThrowingModule : public TestModule {
  public:
    using TestModule::TestModule;
    // Logs before it throws, so the log proves that the member was entered.
    void ProcessThrows(int32_t, int32_t frames) {
        m_log->push_back("throws " + std::to_string(frames));
        throw std::runtime_error("lost block");
    }
};

TEST_F(ModuleBase, AProcessMemberThatThrowsLosesItsBlockAndNothingUnwindsIntoTheHost) {
    ThrowingModule *m = make<ThrowingModule>();
    m->SetProcessFunction(SEModule_base::ProcessMember<&ThrowingModule::ProcessThrows>());
    SEModuleRecord *r = m->GetRecord();
    r->process_function(r->instance, 0, 32); // would end the test program if anything unwound
    // The member stays set after a throw, so the next block enters it again and logs its own
    // length, 16.
    r->process_function(r->instance, 0, 16);
    m->SetProcessFunction(SEModule_base::ProcessMember<&TestModule::ProcessNothing>()); // noexcept
    r->process_function(r->instance, 0, 8);
    EXPECT_THAT(*log, ElementsAre("throws 32", "throws 16"));
}

TEST_F(ModuleBase, TwoNullProcessMembersAreTheSameWhateverTheirAdjustment) {
    TestModule *m = make();
    m->SetProcessFunction(SEProcessMember{nullptr, 0});
    // Both functions are null, so the differing adjustments 0 and 7 do not count: this setting is
    // dropped without a host call and the stored adjustment stays 0. Moving on to ProcessA is a
    // real change and gives the second "cb 22".
    m->SetProcessFunction(SEProcessMember{nullptr, 7});
    EXPECT_THAT(callbacks(trace), ElementsAre("cb 22"));
    EXPECT_EQ(m->GetProcessFunction().adjustment, 0);
    m->SetProcessFunction(SEModule_base::ProcessMember<&TestModule::ProcessA>());
    EXPECT_THAT(callbacks(trace), ElementsAre("cb 22", "cb 22"));
}

TEST_F(ModuleBase, AddedEventReachesTheHostWhileTheCallLastsWithReservedZero) {
    TestModule *m = make();
    host.setSampleClock(500);
    // A time equal to the host's clock, 500, is accepted. Each AddEvent makes two host calls,
    // opcode 3 and then opcode 19 with the event's address, which gives the pairs checked at the
    // end.
    m->AddEvent(500, 2, -7, 0x1234FFFE, 42);
    m->AddEvent(600, 2, 1, 2, 3);
    ASSERT_EQ(host.pendingEvents().size(), 2u);
    const SEEvent &e = host.pendingEvents()[0];
    EXPECT_EQ(e.time_stamp, 500u);
    EXPECT_EQ(e.event_type, 2);
    EXPECT_EQ(e.int_value, -7);
    EXPECT_EQ(e.int_value2, 0x1234FFFE);
    EXPECT_EQ(e.ptr_value, 42);
    EXPECT_EQ(e.reserved, 0);
    EXPECT_THAT(callbacks(trace), ElementsAre("cb 3", "cb 19 p", "cb 3", "cb 19 p"));
}

TEST_F(ModuleBase, EventsAreHandledByType) {
    int32_t value = 0;
    TestModule *m = make({description(DT_INT32, 0, DR_IN, &value), description(DT_FLOAT)});
    host.setPinCount(3); // one more pin than descriptions: pin 2 stays empty
    host.open();
    log->clear();
    host.setSampleClock(10);

    // For a pin status the third field is the new status and the fifth is the pin's index, so the
    // last two entries try indices past the end and below zero.
    const SEEvent events[] = {
        {10, EVT_PIN_STATUS, 2, 0, 1, 0}, // pin 1 gets status 2
        {10, 2, 5, 0x0001FFFE, 0, 0},     // OnEventType2 with the low 16 bits as signed: -2
        {10, 6, 1, 1, 0, 0},              // ignored
        {10, 99, 1, 1, 0, 0},             // ignored
        {10, EVT_PIN_STATUS, 3, 0, 2, 0}, // pin 2 was never set up: ignored
        {10, EVT_PIN_STATUS, 3, 0, 3, 0}, // no pin 3: ignored
        {10, EVT_PIN_STATUS, 3, 0, -1, 0},
    };
    for (const SEEvent &e : events) {
        host.deliverEvent(e);
    }
    EXPECT_THAT(*log, ElementsAre("status pin=1 2", "event2 10 5 -2"));
    EXPECT_EQ(m->GetPin(1)->GetStatus(), 2);
    EXPECT_EQ(m->GetPin(2)->GetModule(), nullptr);
}

TEST_F(ModuleBase, ScheduledFunctionsComeBackThroughTheHostAndRunTheInstancesOwnOverride) {
    DerivedTestModule *m = make<DerivedTestModule>();
    host.setBlockSize(100);
    host.setSampleClock(1000);
    {
        // Module code schedules while the host calls into it; here the test stands in for that call.
        const modhost::CallScope in_call(&host);
        m->ScheduleFunction(1010, SEModule_base::ScheduledMember<&TestModule::Tick>());
        m->ScheduleFunction(1020, SEModule_base::ScheduledMember<&TestModule::Ping>());
    }
    ASSERT_EQ(host.pendingEvents().size(), 2u);
    EXPECT_EQ(host.pendingEvents()[0].event_type, EVT_RUN_FUNCTION);
    // The block runs from clock 1000 to 1100, so both functions, due at 1010 and 1020, run inside
    // it. Ping was scheduled as TestModule's member, yet the call lands in DerivedTestModule's
    // override.
    host.processBlock();
    EXPECT_THAT(*log, ElementsAre("tick", "derived ping"));
    EXPECT_TRUE(host.pendingEvents().empty());
    EXPECT_THAT(host.faults(), IsEmpty());
}

TEST_F(ModuleBase, EventsAddedDuringABlockAreDeliveredInTimeOrder) {
    TestModule *m = make();
    host.setBlockSize(100);
    m->ScheduleFunction(50, SEModule_base::ScheduledMember<&TestModule::Tick>());
    // Added second but due first. When it runs at 10 it schedules a ping for 15, inside the block
    // already under way, and the host must still fit that in before the tick at 50.
    m->ScheduleFunction(10, SEModule_base::ScheduledMember<&TestModule::TickAndSchedulePing>());
    host.processBlock();
    EXPECT_THAT(*log, ElementsAre("tick+", "base ping", "tick"));
    // An event's trace record carries its time in the pointer field, so collecting those gives the
    // delivery order by clock.
    std::vector<uintptr_t> event_clocks;
    for (const auto &r : trace.records()) {
        if (r.kind == modhost::CallKind::Event) {
            event_clocks.push_back(r.pointer);
        }
    }
    EXPECT_THAT(event_clocks, ElementsAre(10u, 15u, 50u));
    EXPECT_EQ(host.sampleClock(), 100u);
}

} // namespace
