// The host's side of a user-interface instance: pin values, change notices, and what it checks.
#include "SEGUI_base.h"
#include "instance/GuiInstance.h"
#include "platform/Utf16.h"
#include "trace_text.h"

#include <gmock/gmock.h>

using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Does on each notice whatever the test sets.
class ScriptedGui : public SEGUI_base {
  public:
    using SEGUI_base::SEGUI_base;
    void OnPinValueChanged(SEGuiPin &pin) override {
        if (on_notice) {
            on_notice(*this, pin.GetIndex());
        }
    }
    std::function<void(ScriptedGui &, int32_t)> on_notice;
};

class HostGui : public ::testing::Test {
  protected:
    void SetUp() override {
        modhost::PinDescription text, number;
        text.index = 0, text.name = "TEXT", text.datatype = DT_TEXT;
        number.index = 1, number.name = "NUMBER", number.datatype = DT_FLOAT;
        text.flags = number.flags = IO_UI_COMMUNICATION; // pins of the user-interface side
        gui.setPins({text, number});
        module = new ScriptedGui(modhost::GuiInstance::callback(), gui.handle());
        gui.attach(module->GetRecord());
    }
    modhost::CallTrace trace{modhost::CallTrace::Retention::KeepAll};
    modhost::GuiInstance gui{trace};
    ScriptedGui *module = nullptr;
};

TEST_F(HostGui, AChangeMadeDuringACallIsToldAfterItReturns) {
    module->on_notice = [](ScriptedGui &g, int32_t pin) {
        if (pin == 1) {
            g.GetPin(0).SetText("from the module");
        }
    };
    gui.setFloat(1, 2.0f);
    EXPECT_THAT(calls(trace), ElementsAre("gdm 7 i=1", "cb 6 p", "gdm 7"));
    EXPECT_EQ(trace.records()[2].depth, 0);
    EXPECT_EQ(gui.text(0), "from the module");
    gui.setFloat(1, 2.0f); // no change, no notice
    EXPECT_EQ(trace.records().size(), 3u);
}

TEST_F(HostGui, AModuleThatAnswersEveryChangeWithAChangeCannotHoldTheHost) {
    module->on_notice = [](ScriptedGui &g, int32_t) { g.GetPin(1).SetFloat(g.GetPin(1).GetFloat() + 1.0f); };
    gui.setFloat(1, 1.0f);
    ASSERT_EQ(gui.faults().size(), 1u);
    EXPECT_THAT(gui.faults()[0], HasSubstr("module fault: pin changes keep answering changes"));
    EXPECT_TRUE(gui.alive());
}

TEST_F(HostGui, CallsNamingPinsTheHostDoesNotHoldAreModuleFaults) {
    module->on_notice = [](ScriptedGui &g, int32_t) {
        EXPECT_EQ(g.GetPin(7).GetText(), "");
        g.GetPin(-1).SetText("x");
    };
    gui.dispatch(GDM_PIN_VALUE_CHANGED, 0);
    ASSERT_EQ(gui.faults().size(), 2u);
    EXPECT_THAT(gui.faults()[0], HasSubstr("module fault: callback 7 names pin 7"));
    EXPECT_THAT(gui.faults()[1], HasSubstr("module fault: callback 6 names pin -1"));
}

TEST_F(HostGui, WideTextIsTheTextInUtf16WithinTheCountTheModuleGives) {
    gui.setText(0, "h\xC3\xA9llo \xF0\x9F\x98\x80"); // é and an emoji beyond the basic plane
    std::u16string seen;
    module->on_notice = [&](ScriptedGui &g, int32_t) { seen = g.GetPin(0).GetWideText(); };
    trace.clear();
    gui.dispatch(GDM_PIN_VALUE_CHANGED, 1);
    EXPECT_EQ(seen, u"h\u00e9llo \U0001F600");
    EXPECT_EQ(trace.records()[1].result, 9); // 8 units and the zero unit

    // A count smaller than the text's: the host writes count - 1 units and the zero.
    char16_t buffer[4] = {u'?', u'?', u'?', u'?'};
    module->on_notice = [&](ScriptedGui &g, int32_t) { g.CallHost(GAM_GET_PIN_WIDE_TEXT, 0, 3, buffer, 0.0f); };
    gui.dispatch(GDM_PIN_VALUE_CHANGED, 1);
    EXPECT_EQ(std::u16string(buffer, 4), std::u16string(u"h\u00e9\0?", 4));
}

TEST(HostUtf16, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(modhost::toUtf16("a\xFF"
                               "b"),
              u"a\uFFFDb");
    EXPECT_EQ(modhost::toUtf16("\xC3"), u"\uFFFD");                     // cut short
    EXPECT_EQ(modhost::toUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD"); // a surrogate written as UTF-8
    // Overlong forms: C0 80 would be a zero unit that ends the module's text early.
    EXPECT_EQ(modhost::toUtf16(std::string("a\xC0\x80z")), u"a\uFFFD\uFFFDz");
    EXPECT_EQ(modhost::toUtf16("\xE0\x80\xAF"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(modhost::toUtf16("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD"); // past U+10FFFF
}

TEST(HostUtf16, WellFormedCharactersOfEveryLength) {
    EXPECT_EQ(modhost::toUtf16("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"), u"A\u00e9\u20ac\U0001F3B5");
    EXPECT_EQ(modhost::toUtf16("\xEF\xBF\xBD\xF4\x8F\xBF\xBF"), u"\uFFFD\U0010FFFF");
}

} // namespace
