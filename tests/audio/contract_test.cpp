// Every contract check of the audio side ends the process with its fixed message, in every build.
#include "test_modules.h"
#include "trace_text.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const std::string kBase = "sdk/se_sdk2/SEModule_base";
const std::string kPin = "sdk/se_sdk2/SEPin";

class AudioContract : public AudioFixture {
  protected:
    // The threadsafe style runs the test binary afresh for each death check, so the child repeats
    // the test body from its start up to the statement that must die.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(AudioContract, PatchStorePinMustBePrivateOutputOrUserInterface) {
    // An input pin with IO_PATCH_STORE alone meets none of the four alternatives. The expected
    // text includes the condition's uneven spacing, so it has to change together with the checked
    // expression.
    make({description(DT_FLOAT, IO_PATCH_STORE, DR_IN)});
    SEPinProperties p{};
    EXPECT_DEATH(host.dispatch(DM_GET_PIN_PROPERTIES, 0, 0, &p),
                 literal(contractMessage("(((SEPinProperties*)ptr)->flags & IO_PATCH_STORE) == 0 || "
                                         "(((SEPinProperties*)ptr)->flags & IO_PRIVATE) != 0 || "
                                         "((SEPinProperties*)ptr)->direction == DR_OUT || "
                                         "( ( (SEPinProperties*)ptr)->flags & IO_UI_COMMUNICATION) != 0",
                                         kBase, 80)));
}

TEST_F(AudioContract, PatchStorePinsThatQualifyPass) {
    // Each pin meets one exception: the first is private, the second an output, the third belongs
    // to the user interface.
    make({description(DT_FLOAT, IO_PATCH_STORE | IO_PRIVATE), description(DT_FLOAT, IO_PATCH_STORE, DR_OUT),
          description(DT_FLOAT, IO_PATCH_STORE | IO_UI_COMMUNICATION)});
    SEPinProperties p{};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(host.dispatch(DM_GET_PIN_PROPERTIES, i, 0, &p), 1);
    }
}

TEST_F(AudioContract, Opcodes7And10AreNeverForAnAudioInstance) {
    make();
    // The death happens in a child process, so the instance here is still usable for the second
    // opcode.
    EXPECT_DEATH(host.dispatch(7), literal(contractMessage("false", kBase, 99)));
    EXPECT_DEATH(host.dispatch(10), literal(contractMessage("false", kBase, 119)));
}

TEST_F(AudioContract, GetPinNeedsPinsAndAnIndexBelowTheirCount) {
    TestModule *m = make({description(DT_FLOAT)});
    // Before open there is no pin array, and that check comes ahead of the index check.
    EXPECT_DEATH(m->GetPin(0), literal(contractMessage("m_pins != 0", kBase, 150)));
    // The host's count sets the limit, not the single description: with 2 pins, indices 0 and 1
    // are valid, so 2 is the first one too high.
    host.setPinCount(2);
    host.open();
    EXPECT_DEATH(m->GetPin(2), literal(contractMessage("p_index >= 0 && p_index < m_pin_count", kBase, 151)));
    EXPECT_DEATH(m->GetPin(-1), literal(contractMessage("p_index >= 0 && p_index < m_pin_count", kBase, 151)));
}

TEST_F(AudioContract, PinStatusEventForAnInstanceWithoutPins) {
    make();
    // The event's time stamp equals the clock, 3, so it passes the time check and reaches the one
    // for pins.
    host.setSampleClock(3);
    EXPECT_DEATH(host.deliverEvent(SEEvent{3, EVT_PIN_STATUS, 1, 0, 0, 0}),
                 literal(contractMessage("m_pins != 0", kBase, 150)));
}

TEST_F(AudioContract, EventsAreDeliveredExactlyAtTheirTimeStamp) {
    make();
    host.setSampleClock(100);
    // One sample early and one late both fail, because the rule is equality and not merely "not in
    // the past".
    EXPECT_DEATH(host.deliverEvent(SEEvent{99, 6, 0, 0, 0, 0}),
                 literal(contractMessage("e->time_stamp == SampleClock()", kBase, 276)));
    EXPECT_DEATH(host.deliverEvent(SEEvent{101, 6, 0, 0, 0, 0}),
                 literal(contractMessage("e->time_stamp == SampleClock()", kBase, 276)));
}

TEST_F(AudioContract, EventsCannotBeAddedInThePast) {
    TestModule *m = make();
    host.setSampleClock(100);
    EXPECT_DEATH(m->AddEvent(99, 2, 0, 0, 0), literal(contractMessage("p_time_stamp >= SampleClock()", kBase, 340)));
    // Scheduling a function ends at the same check as AddEvent, so its time may not lie before the
    // clock either.
    EXPECT_DEATH(m->ScheduleFunction(0, SEModule_base::ScheduledMember<&TestModule::Tick>()),
                 literal(contractMessage("p_time_stamp >= SampleClock()", kBase, 340)));
}

TEST_F(AudioContract, PinChecks) {
    TestModule *m = make();
    host.setSampleClock(50);
    SEPin pin;
    // The pin is set up directly on the module, so no open is needed. Its time limit is the
    // module's clock: 49 is one sample before 50.
    pin.Init(m, 0, DT_FLOAT, nullptr);
    EXPECT_DEATH(pin.SendAt(49, 1), literal(contractMessage("sampleclock >= m_module->SampleClock()", kPin, 77)));
    EXPECT_DEATH(pin.CurrentSample(), literal(contractMessage("m_datatype == DT_FSAMPLE", kPin, 125)));

    // A pin without Init has no module and is not a sample pin. CurrentSample stops at the
    // datatype check, while Query and ApplyStatus stop at the same module check.
    SEPin empty;
    EXPECT_DEATH(empty.CurrentSample(), literal(contractMessage("m_datatype == DT_FSAMPLE", kPin, 125)));
    EXPECT_DEATH(empty.Query(), literal(contractMessage("m_module != 0", kPin, 60)));
    EXPECT_DEATH(empty.ApplyStatus(2), literal(contractMessage("m_module != 0", kPin, 60)));
}

} // namespace
