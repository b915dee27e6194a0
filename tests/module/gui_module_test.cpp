// GuiModule: start and close, and the copy and paste with their exact host-call sequences.
#include "module_fixture.h"
#include "pin_layout.h"
#include "trace_text.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

using namespace testing_support;
using namespace textstash;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using GuiModuleTest = ModuleFixture;

// What one COPY (trigger 1, source 0, target 3) or PASTE (2, 3, 0) notice makes the module do.
std::vector<std::string> acting(int trigger, int source, int target) {
    // Pin 0 is left out because the trace text omits an index of 0: a read of IO_TEXT is plain "cb
    // 7", one of BUFFER "cb 7 i=3".
    auto i = [](int pin) { return pin != 0 ? " i=" + std::to_string(pin) : std::string(); };
    // The order is fixed: the notice, a read of the trigger's value, two reads of the source text
    // and one write to the target. The first two entries alone are what a trigger that does not
    // act produces.
    return {"gdm 7" + i(trigger), "cb 14" + i(trigger) + " p", "cb 7" + i(source), "cb 7" + i(source),
            "cb 6" + i(target) + " p"};
}

TEST_F(GuiModuleTest, StartAndDestructionEachMakeHostCall22) {
    for (int32_t index : {0, 1, 5, -1}) {
        trace.clear();
        EXPECT_EQ(gui.dispatch(GDM_START, index), 0);
        // The first entry is taken from the record itself, since its text varies with the index;
        // what is tested is that exactly one call 22 follows.
        EXPECT_THAT(calls(trace), ElementsAre(describe(trace.records()[0]), "cb 22"));
    }
    EXPECT_EQ(gui.dispatch(10), 1);
    trace.clear();
    EXPECT_EQ(gui.close(), 1);
    EXPECT_THAT(calls(trace), ElementsAre("gdm 1", "cb 22"));
}

struct TriggerCase {
    const char *name;
    float value;
    bool acts;
};

class Trigger : public ModuleFixture, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(Trigger, OnlyValuesAtOrBelowZeroAct) {
    const TriggerCase &c = GetParam();
    for (const auto &[trigger, source, target] :
         {std::array<int, 3>{kCopy, kIoText, kBuffer}, std::array<int, 3>{kPaste, kBuffer, kIoText}}) {
        gui.setText(source, "hello");
        gui.setText(target, "old");
        // The host sends a notice only when a value changes. No case uses 2, so the write of
        // c.value below is a change in each of them.
        gui.setFloat(trigger, 2.0f);
        trace.clear();
        gui.setFloat(trigger, c.value);
        if (c.acts) {
            auto expected = acting(trigger, source, target);
            // The write changes the target, so the host sends a notice for that pin as well. For
            // PASTE the target is pin 0 and the entry is plain "gdm 7".
            expected.push_back("gdm 7" + (target != 0 ? " i=" + std::to_string(target) : std::string()));
            EXPECT_THAT(calls(trace), ElementsAreArray(expected)) << trigger;
            // The host tells of the target's change after the module's call returned, not inside it.
            EXPECT_EQ(trace.records().back().depth, 0);
            EXPECT_EQ(gui.text(target), "hello");
        } else {
            // The module still reads the trigger's value, then stops without touching either text.
            EXPECT_THAT(calls(trace),
                        ElementsAre(acting(trigger, source, target)[0], acting(trigger, source, target)[1]));
            EXPECT_EQ(gui.text(target), "old");
        }
        EXPECT_EQ(gui.text(source), "hello");
    }
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The smallest denormals on both sides of zero pin the limit to zero itself, with no tolerance.
// NaN compares false with everything, so a condition written as "not above zero" would act on it
// and fail here.
INSTANTIATE_TEST_SUITE_P(
    Cases, Trigger,
    ::testing::Values(TriggerCase{"One", 1.0f, false}, TriggerCase{"Half", 0.5f, false},
                      TriggerCase{"SmallestPositive", std::numeric_limits<float>::denorm_min(), false},
                      TriggerCase{"PlusInfinity", kInf, false}, TriggerCase{"NaN", kNaN, false},
                      TriggerCase{"NegativeNaN", -kNaN, false}, TriggerCase{"Zero", 0.0f, true},
                      TriggerCase{"MinusZero", -0.0f, true}, TriggerCase{"MinusOne", -1.0f, true},
                      TriggerCase{"SmallestNegative", -std::numeric_limits<float>::denorm_min(), true},
                      TriggerCase{"MinusInfinity", -kInf, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GuiModuleTest, SourcesShorterThanTwoBytesAreNotCopied) {
    struct Case {
        std::string source;
        bool copied;
    };
    // The length is counted in bytes up to the first zero: "a\0bc" holds 4 bytes but counts as 1
    // and is refused, while a single 2-byte character is enough.
    for (const Case &c : {Case{"", false}, Case{"a", false}, Case{std::string("a\0bc", 4), false}, Case{"ab", true},
                          Case{"\xC3\xA9", true}}) {
        gui.setText(kIoText, c.source);
        gui.setText(kBuffer, "keep");
        gui.setFloat(kCopy, 1.0f);
        trace.clear();
        gui.setFloat(kCopy, 0.0f);
        if (c.copied) {
            EXPECT_EQ(gui.text(kBuffer), c.source);
        } else {
            // One read of the source instead of two, and no write: the module gives up after the
            // first read, and the old target text stays.
            EXPECT_THAT(calls(trace), ElementsAre("gdm 7 i=1", "cb 14 i=1 p", "cb 7"));
            EXPECT_EQ(gui.text(kBuffer), "keep");
        }
    }
}

TEST_F(GuiModuleTest, LongTextsAreCopiedAndPastedWhole) {
    std::string text(5 * 1024 * 1024, 'x');
    // Scattered letters make a lost or misplaced piece visible, which a run of x would hide.
    // Neighbouring marks differ, as 4093 % 26 is 11: a, l, w, h and so on. The step is no power of
    // two, so the marks drift against blocks of such sizes.
    for (size_t k = 0; k < text.size(); k += 4093) {
        text[k] = static_cast<char>('a' + k % 26);
    }
    gui.setText(kIoText, text);
    gui.setFloat(kCopy, 1.0f);
    gui.setFloat(kCopy, 0.0f);
    EXPECT_EQ(gui.text(kBuffer), text);
    // Emptied first, so that the text found at the end can only have come from the paste.
    gui.setText(kIoText, "");
    gui.setFloat(kPaste, 1.0f);
    gui.setFloat(kPaste, -1.0f);
    EXPECT_EQ(gui.text(kIoText), text);
}

TEST_F(GuiModuleTest, OnlyTheBytesBeforeAnEmbeddedZeroTravel) {
    gui.setText(kIoText, std::string("abc\0def", 7));
    gui.setFloat(kCopy, 1.0f);
    gui.setFloat(kCopy, 0.0f);
    EXPECT_EQ(gui.text(kBuffer), "abc");
}

TEST_F(GuiModuleTest, ATargetThatAlreadyHoldsTheTextIsStillWritten) {
    gui.setText(kIoText, "same");
    gui.setText(kBuffer, "same");
    gui.setFloat(kCopy, 1.0f);
    // Cleared after the trigger is raised, which leaves only the calls of the acting notice.
    trace.clear();
    gui.setFloat(kCopy, 0.0f);
    // The host sees no change in BUFFER, so no further notice follows the write.
    EXPECT_THAT(calls(trace), ElementsAreArray(acting(kCopy, kIoText, kBuffer)));
}

TEST_F(GuiModuleTest, NoticesForOtherPinsMakeNoHostCall) {
    gui.setText(kIoText, "text");
    gui.setText(kBuffer, "buffer");
    trace.clear();
    // Pins 0 and 3 exist but hold texts; the others are outside the four pins. Neither sort may
    // lead to a read or write.
    for (int32_t pin : {0, 3, 4, -1, 1000, INT32_MIN}) {
        EXPECT_EQ(gui.dispatch(GDM_PIN_VALUE_CHANGED, pin), 0) << pin;
    }
    EXPECT_EQ(callbacks(trace).size(), 0u);
    EXPECT_EQ(gui.text(kIoText), "text");
    EXPECT_EQ(gui.text(kBuffer), "buffer");
}

TEST_F(GuiModuleTest, EveryHostCallComesWithTheInstancesOwnRecord) {
    gui.start();
    gui.setText(kIoText, "hello");
    gui.setFloat(kCopy, 1.0f);
    gui.setFloat(kCopy, 0.0f);
    gui.setFloat(kPaste, 1.0f);
    gui.setFloat(kPaste, 0.0f);
    // Taken as a number, because the trace stores the record's address in that form.
    const uintptr_t own = reinterpret_cast<uintptr_t>(gui.record());
    size_t count = 0;
    for (const auto &r : trace.records()) {
        if (r.kind == modhost::CallKind::Callback) {
            EXPECT_EQ(r.record, own);
            ++count;
        }
    }
    // Adds up to 11. Raising a trigger costs one read of its value, and acting costs that read,
    // two source reads and a write. The notices for changed texts add nothing.
    EXPECT_EQ(count, 1u + 1 + 4 + 1 + 4); // start, two triggers that do not act, two that do
}

} // namespace
