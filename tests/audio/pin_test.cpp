// SEPin: set-up by data type, statuses, and the host services a pin offers.
#include "test_modules.h"
#include "trace_text.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Pin = AudioFixture;

TEST_F(Pin, WithAValueAddressThePinUsesItAndAsksTheHostNothing) {
    TestModule *m = make();
    float *module_buffer = nullptr;
    SEPin pin;
    // Init takes the address of module_buffer as the value location, so the pin needs no buffer
    // from the host.
    pin.Init(m, 4, DT_FSAMPLE, &module_buffer);
    EXPECT_EQ(pin.GetValuePtr(), &module_buffer);
    EXPECT_EQ(pin.GetIndex(), 4);
    EXPECT_EQ(pin.GetStatus(), 0);
    EXPECT_THAT(calls(trace), IsEmpty());
}

TEST_F(Pin, TypesWithoutInlineStorageHaveNoValueLocation) {
    TestModule *m = make();
    // With no address from the module these types leave the value location null, -1 and 1000
    // included, and Init does not turn to the host for them.
    for (int32_t type : {int32_t{DT_TEXT}, 2, 3, 7, 9, -1, 1000}) {
        SEPin pin;
        pin.Init(m, 0, type, nullptr);
        EXPECT_EQ(pin.GetValuePtr(), nullptr) << type;
    }
    EXPECT_THAT(calls(trace), IsEmpty());
}

TEST_F(Pin, InlineStorageIsClearedToTheWidthOfItsType) {
    TestModule *m = make();
    struct Case {
        int32_t type;
        uint32_t expected; // the 4 storage bytes after Init over a storage of all ones
    };
    const bool little = [] {
        const uint16_t one = 1;
        unsigned char b;
        std::memcpy(&b, &one, 1);
        return b == 1;
    }();
    // The expected words below hold only in little-endian byte order, so on any other machine the
    // test stops here.
    ASSERT_TRUE(little);
    for (const Case &c :
         {Case{DT_INT16, 0xFFFF0000u}, Case{DT_INT8, 0xFFFFFF00u}, Case{DT_FLOAT, 0u}, Case{DT_INT32, 0u}}) {
        SEPin pin;
        // Init as DT_INT32 first gives four storage bytes to fill with ones; the second Init then
        // clears only the width of its own type. DT_INT16 clears the two lowest addresses, the low
        // half of the word, leaving 0xFFFF0000; DT_INT8 clears one byte, leaving 0xFFFFFF00.
        pin.Init(m, 1, DT_INT32, nullptr);
        uint32_t ones = 0xFFFFFFFFu;
        std::memcpy(pin.GetValuePtr(), &ones, 4);
        pin.Init(m, 1, c.type, nullptr);
        ASSERT_NE(pin.GetValuePtr(), nullptr);
        uint32_t bytes;
        std::memcpy(&bytes, pin.GetValuePtr(), 4);
        EXPECT_EQ(bytes, c.expected) << c.type;
    }
}

TEST_F(Pin, SamplePinAsksTheHostForItsBufferOnceAndReadsTheCurrentSample) {
    TestModule *m = make();
    SEPin pin;
    pin.Init(m, 2, DT_FSAMPLE, nullptr);
    EXPECT_THAT(callbacks(trace), ElementsAre("cb 7 i=2"));
    std::vector<float> &buffer = host.pinBuffer(2);
    EXPECT_EQ(*static_cast<float **>(pin.GetValuePtr()), buffer.data());

    for (size_t k = 0; k < 8; ++k) {
        buffer[k] = 0.5f * static_cast<float>(k);
    }
    host.setBufferClock(2, 200);
    host.setSampleClock(203);
    trace.clear();
    // Clock 203 less the buffer's clock 200 gives index 3, and buffer[3] is 0.5 * 3 = 1.5. The
    // buffer's address is not asked for again.
    EXPECT_EQ(pin.CurrentSample(), 1.5f);
    EXPECT_THAT(callbacks(trace), ElementsAre("cb 8 i=2", "cb 3"));
}

TEST_F(Pin, StatusOneIsSeenDuringTheNoticeAndThenResetOthersStay) {
    TestModule *m = make();
    SEPin pin;
    pin.Init(m, 3, DT_FLOAT, nullptr);
    pin.ApplyStatus(1);
    // The log still shows the 1 because the notice goes out before the reset to 0.
    EXPECT_EQ(pin.GetStatus(), 0);
    pin.ApplyStatus(2);
    EXPECT_EQ(pin.GetStatus(), 2);
    pin.ApplyStatus(-4);
    EXPECT_EQ(pin.GetStatus(), -4);
    EXPECT_THAT(*log, ElementsAre("status pin=3 1", "status pin=3 2", "status pin=3 -4"));
}

TEST_F(Pin, SendSendAtAndQueryNameThePinByItsIndex) {
    TestModule *m = make();
    SEPin pin;
    pin.Init(m, 5, DT_FLOAT, nullptr);
    host.setSampleClock(77);
    host.setAnswer(0, 11);
    host.setAnswer(4, -12);

    EXPECT_EQ(pin.Send(0, 9), 11);
    EXPECT_EQ(pin.SendAt(77, 6), -12); // the current clock itself is accepted
    EXPECT_EQ(pin.SendAt(90, 6), -12);
    // Send leaves one record and each SendAt two, the second of them the opcode 4 call: 1 + 2 + 2
    // = 5. Records 2 and 4 are therefore the timed sends, with the time in the pointer field.
    ASSERT_EQ(trace.records().size(), 5u);
    const auto &send_at = trace.records()[2];
    EXPECT_EQ(send_at.opcode, 4);
    EXPECT_EQ(send_at.index, 5);
    EXPECT_EQ(send_at.value, 6);
    EXPECT_EQ(send_at.pointer, 77u);
    EXPECT_EQ(trace.records()[4].pointer, 90u);
    EXPECT_EQ(describe(trace.records()[0]), "cb 0 i=5 v=9");

    // Any nonzero answer counts as true, negative ones too; 0x10000 would be lost if the answer
    // were cut to 16 bits first.
    for (intptr_t answer : {intptr_t{1}, intptr_t{-1}, intptr_t{0x10000}}) {
        host.setAnswer(1, answer);
        EXPECT_TRUE(pin.Query()) << answer;
    }
    host.setAnswer(1, 0);
    EXPECT_FALSE(pin.Query());
}

TEST_F(Pin, SendPassesItsFirstArgumentAsThePointer) {
    TestModule *m = make();
    SEPin pin;
    pin.Init(m, 1, DT_INT32, nullptr);
    int target = 0;
    // A real address shows that the first argument arrives at full pointer width, with the
    // negative value beside it unchanged.
    pin.Send(reinterpret_cast<intptr_t>(&target), -3);
    ASSERT_EQ(trace.records().size(), 1u);
    EXPECT_EQ(trace.records()[0].pointer, reinterpret_cast<uintptr_t>(&target));
    EXPECT_EQ(trace.records()[0].value, -3);
}

} // namespace
