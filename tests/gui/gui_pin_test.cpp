// SEGuiPin: each accessor operation's host call, and what it makes of the host's answer.
#include "SEGUI_base.h"
#include "stub_host.h"

#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <new>

using namespace testing_support;
using ::testing::ElementsAre;

namespace {

// Gives each test a plain SEGUI_base and a pin with index 6 on it, the index the tests look for in
// the recorded calls.
class GuiPin : public ::testing::Test {
  protected:
    // Closing through the dispatcher destroys `gui`, so it isn't deleted as well.
    void TearDown() override { gui->GetRecord()->dispatcher(gui->GetRecord(), GDM_CLOSE, 0, 0, nullptr, 0.0f); }

    StubHost host;
    SEGUI_base *gui = new SEGUI_base(StubHost::callback(), 1);
    // Has to be declared after `gui`, since members are initialized in that order and the pin
    // takes the pointer.
    SEGuiPin pin{6, gui};
};

TEST_F(GuiPin, GetTextCopiesUpToTheFirstZeroByteAndReadsZeroAsEmpty) {
    static const char abc[] = "abc";
    static const char cut[] = "ab\0cd";
    struct Case {
        const char *host_text;
        std::string expected;
    };
    for (const Case &c : {Case{nullptr, ""}, Case{abc, "abc"}, Case{cut, "ab"}, Case{"", ""}}) {
        // The host hands over its text as an address in the return value; a null pointer becomes
        // the answer 0. GetText and GetTextLength each ask the host anew.
        host.answerWith([&](const StubCall &) { return reinterpret_cast<intptr_t>(c.host_text); });
        EXPECT_EQ(pin.GetText(), c.expected);
        EXPECT_EQ(pin.GetTextLength(), c.expected.size());
    }
    // Covers the calls of both accessors, which must look exactly alike.
    for (const StubCall &call : host.calls()) {
        EXPECT_EQ(call.record, gui->GetRecord());
        EXPECT_EQ(call.opcode, GAM_GET_PIN_TEXT);
        EXPECT_EQ(call.index, 6);
        EXPECT_EQ(call.value, 0);
        EXPECT_EQ(call.pointer, nullptr);
        EXPECT_EQ(call.option, 0.0f);
    }
}

TEST_F(GuiPin, GetTextLengthWithALimitReadsNoBytePastIt) {
    // Exactly `limit` bytes and no zero byte after them: a read past the limit leaves the block
    // (the sanitizer build reports it).
    const std::unique_ptr<char[]> two(new char[2]{'a', 'b'});
    static const char one[] = "a";
    struct Case {
        const char *host_text;
        std::size_t limit, expected;
    };
    // Where a zero byte comes before the limit it wins: "ab\0cd" with limit 5 gives 2. With limit
    // 0 not even the first byte may be read.
    for (const Case &c : {Case{two.get(), 2, 2}, Case{two.get(), 1, 1}, Case{two.get(), 0, 0}, Case{one, 2, 1},
                          Case{"", 2, 0}, Case{nullptr, 2, 0}, Case{"ab\0cd", 5, 2}}) {
        host.answerWith([&](const StubCall &) { return reinterpret_cast<intptr_t>(c.host_text); });
        EXPECT_EQ(pin.GetTextLength(c.limit), c.expected) << c.limit;
    }
    // Seven cases and seven calls: the host is asked once per case, even for limit 0.
    ASSERT_EQ(host.calls().size(), 7u);
    for (const StubCall &call : host.calls()) {
        EXPECT_EQ(call.opcode, GAM_GET_PIN_TEXT);
        EXPECT_EQ(call.index, 6);
    }
}

TEST_F(GuiPin, SetTextPassesTheTextsOwnZeroTerminatedBytes) {
    std::vector<std::string> seen;
    host.answerWith([&](const StubCall &c) {
        EXPECT_NE(c.pointer, nullptr);
        // Copies the text during the call, because the strings passed as temporaries below are
        // gone afterwards. Reading stops at the first zero byte, which is why "be\0fore" is seen
        // as "be".
        seen.emplace_back(static_cast<const char *>(c.pointer));
        return intptr_t{0};
    });
    const std::string text = "hello";
    pin.SetText(text);
    // The same address shows that the string's own buffer was passed and not a copy.
    EXPECT_EQ(host.calls().back().pointer, text.c_str());
    pin.SetText("");
    // The explicit length 7 keeps the bytes after the zero in the string; without it the
    // constructor would stop at "be".
    pin.SetText(std::string("be\0fore", 7));
    EXPECT_THAT(seen, ElementsAre("hello", "", "be"));
    for (const StubCall &call : host.calls()) {
        EXPECT_EQ(call.opcode, GAM_SET_PIN_TEXT);
        EXPECT_EQ(call.index, 6);
        EXPECT_EQ(call.value, 0);
        EXPECT_EQ(call.option, 0.0f);
    }
}

TEST_F(GuiPin, GetIntAndGetFloatReadTheSameFourBytes) {
    const float written = -2.5f;
    host.answerWith([&](const StubCall &c) {
        // The value comes back through the pointer, not through the return value.
        std::memcpy(c.pointer, &written, 4);
        return intptr_t{99}; // ignored
    });
    // The bits of -2.5f are 0xC0200000. GetInt must give these as an integer, not the number
    // converted to -2.
    int32_t same_bits;
    std::memcpy(&same_bits, &written, 4);
    EXPECT_EQ(pin.GetFloat(), -2.5f);
    EXPECT_EQ(pin.GetInt(), same_bits);
    ASSERT_EQ(host.calls().size(), 2u);
    for (const StubCall &call : host.calls()) {
        EXPECT_EQ(call.opcode, GAM_GET_PIN_VALUE);
        EXPECT_EQ(call.index, 6);
        EXPECT_NE(call.pointer, nullptr);
    }
}

// Both setters use the same opcode, so the argument slot is all that differs; the unused one must
// stay 0.
TEST_F(GuiPin, SetIntUsesTheValueArgumentAndSetFloatTheOption) {
    pin.SetInt(7);
    pin.SetFloat(0.5f);
    ASSERT_EQ(host.calls().size(), 2u);
    EXPECT_EQ(host.calls()[0].opcode, GAM_SET_PIN_VALUE);
    EXPECT_EQ(host.calls()[0].value, 7);
    EXPECT_EQ(host.calls()[0].option, 0.0f);
    EXPECT_EQ(host.calls()[0].pointer, nullptr);
    EXPECT_EQ(host.calls()[1].opcode, GAM_SET_PIN_VALUE);
    EXPECT_EQ(host.calls()[1].value, 0);
    EXPECT_EQ(host.calls()[1].option, 0.5f);
    EXPECT_EQ(host.calls()[1].index, 6);
}

struct WideCase {
    const char *name;
    int32_t count;          // the first call's answer
    std::u16string written; // what the host writes into the buffer (never past the count)
    std::u16string expected;
};

// Reuses the GuiPin fixture and adds the parameter, so each case starts with a fresh object and
// host stub.
class GuiPinWide : public GuiPin, public ::testing::WithParamInterface<WideCase> {};

TEST_P(GuiPinWide, ReadsTheUnitsBeforeTheZeroAndNeverPastTheCount) {
    const WideCase &c = GetParam();
    host.answerWith([&](const StubCall &call) -> intptr_t {
        // A null pointer marks the first call, which asks for the count. The second brings a
        // buffer and repeats the count as its value.
        if (call.pointer == nullptr) {
            return c.count;
        }
        EXPECT_EQ(call.value, c.count);
        // The size is in bytes, two per unit. `written` must not hold more units than `count`, or
        // this copy would run past the buffer.
        std::memcpy(call.pointer, c.written.data(), c.written.size() * sizeof(char16_t));
        return 0;
    });
    EXPECT_EQ(pin.GetWideText(), c.expected);
    // Even a count of 0 is followed by the second call.
    ASSERT_EQ(host.calls().size(), 2u);
    EXPECT_EQ(host.calls()[0].opcode, GAM_GET_PIN_WIDE_TEXT);
    EXPECT_EQ(host.calls()[0].value, 0);
    EXPECT_EQ(host.calls()[1].opcode, GAM_GET_PIN_WIDE_TEXT);
    EXPECT_EQ(host.calls()[1].index, 6);
}

// The count includes the closing zero where there is one: 4 for "abc". NoZeroWithinCount has none,
// so all four units are kept. In BeyondBasicPlane the pair 0xD83D 0xDE00 stays two units and
// equals U+1F600.
INSTANTIATE_TEST_SUITE_P(Cases, GuiPinWide,
                         ::testing::Values(WideCase{"ThreeUnitsAndZero", 4, {u'a', u'b', u'c', 0}, u"abc"},
                                           WideCase{"CountZero", 0, {}, u""},
                                           WideCase{"NoZeroWithinCount", 4, {u'w', u'x', u'y', u'z'}, u"wxyz"},
                                           WideCase{"ZeroFirst", 3, {0, u'q', u'r'}, u""},
                                           WideCase{"BeyondBasicPlane", 3, {0xD83D, 0xDE00, 0}, u"\U0001F600"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GuiPin, NegativeWideCountFailsAsOutOfMemoryWithoutTheSecondCall) {
    host.answerWith([](const StubCall &) { return intptr_t{-2}; });
    EXPECT_THROW(pin.GetWideText(), std::bad_alloc);
    // One recorded call shows that the exception came before the host was given any buffer.
    EXPECT_EQ(host.calls().size(), 1u);
}

} // namespace
