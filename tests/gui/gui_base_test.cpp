// SEGUI_base: the record, the routing of every dispatcher opcode, CallHost and the accessors.
#include "SEGUI_base.h"
#include "se_float_bits.h"
#include "stub_host.h"
#include "trace_text.h"

#include <gmock/gmock.h>

#include <array>
#include <cstring>
#include <memory>
#include <sstream>

using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Log = std::vector<std::string>;

// The four bytes of a float as they lie in memory. Read one at a time through volatile: a plain
// copy of a float object may be compiled as a float load, which would quiet a signaling NaN.
uint32_t bytesOf(const float &value) {
    // `value` is a reference so that passing it makes no float copy before the bytes are read.
    const volatile unsigned char *in = reinterpret_cast<const volatile unsigned char *>(&value);
    unsigned char bytes[sizeof value];
    for (std::size_t k = 0; k < sizeof value; ++k) {
        bytes[k] = in[k];
    }
    uint32_t bits;
    std::memcpy(&bits, bytes, sizeof bits);
    return bits;
}

// Writes each operation it receives to a log as one line of text, so a test can compare both the
// order and the arguments. The log is shared with the fixture, which lets a test read the
// "destructor" entry after the object is gone.
class TestGui : public SEGUI_base {
  public:
    TestGui(SEHostCallback callback, int32_t handle, std::shared_ptr<Log> log)
        : SEGUI_base(callback, handle), m_log(std::move(log)) {}
    ~TestGui() override { put("destructor"); }

    void OnStart(bool flag) override { put("start", flag); }
    void Close() override { put("close"); }
    void OnHostOpcode2(int32_t index, void *ptr) override { put("op2", index, ptr); }
    void OnHostOpcode3(void *ptr, float option, SEPoint p) override {
        // The bits are kept apart from the log because printed text can't show which NaN arrived.
        keepOption(option);
        put("op3", ptr, option, p.x, p.y);
    }
    void OnHostOpcode4(void *ptr, float option, SEPoint p) override {
        keepOption(option);
        put("op4", ptr, option, p.x, p.y);
    }
    void OnHostOpcode5(void *ptr, float option, SEPoint p) override {
        keepOption(option);
        put("op5", ptr, option, p.x, p.y);
    }
    void OnHostOpcode8(void *ptr) override { put("op8", ptr); }
    void OnHostOpcode9(void *ptr) override { put("op9", ptr); }
    bool OnHostOpcode10() override {
        put("op10");
        return answer10;
    }
    void OnHostOpcode11(int32_t index) override { put("op11", index); }
    void OnHostOpcode12(int32_t index) override { put("op12", index); }
    void OnHostOpcode6(int32_t value, int32_t index, void *ptr) override { put("op6", value, index, ptr); }
    void OnPinValueChanged(SEGuiPin &pin) override {
        // The owner is compared by address, so "own" means the pin belongs to this very instance.
        put("pin", pin.GetIndex(), pin.GetOwner() == this ? "own" : "other");
        // Repoints the shared accessor in the middle of the callback, then logs the index of `pin`
        // again; a handler given the shared accessor itself would now log 0.
        if (touch_shared_pin) {
            GetPin(0);
            put("pin after GetPin", pin.GetIndex());
        }
    }

    // What OnHostOpcode10 returns; a test sets it before dispatching.
    bool answer10 = false;
    bool touch_shared_pin = false;
    uint32_t option_bits = 0; // the bytes of the last `option` that opcodes 3 to 5 delivered

  private:
    void keepOption(const float &option) { option_bits = bytesOf(option); }
    // Joins the name and the arguments with single spaces: put("op2", 7, p) logs "op2 7 ptr" for a
    // non-null p.
    template <class... A> void put(const char *name, A... args) {
        std::ostringstream out;
        out << name;
        ((out << ' ' << text(args)), ...);
        m_log->push_back(out.str());
    }
    // Addresses differ from run to run, so a pointer is logged only as null or not. A void * picks
    // this overload over the template, while a bool goes to the template and prints as 1 or 0.
    static std::string text(void *p) { return p != nullptr ? "ptr" : "null"; }
    template <class T> static std::string text(T v) {
        std::ostringstream out;
        out << v;
        return out.str();
    }
    std::shared_ptr<Log> m_log;
};

// Owns the log and closes the objects a test leaves in `alive`. Closing is what destroys a
// TestGui, so nothing here uses delete.
class GuiBase : public ::testing::Test {
  protected:
    // The caller must end the returned object with GDM_CLOSE, either directly or by adding it to
    // `alive`.
    TestGui *make(SEHostCallback callback = StubHost::callback(), int32_t handle = 0x4711) {
        return new TestGui(callback, handle, log);
    }
    // Goes through the record's function pointer, as a host would, instead of calling the virtual
    // methods. After GDM_CLOSE neither `gui` nor its record may be used.
    static intptr_t dispatch(TestGui *gui, int32_t opcode, int32_t index = 0, int32_t value = 0, void *ptr = nullptr,
                             float option = 0.0f) {
        SEGuiRecord *r = gui->GetRecord();
        return r->dispatcher(r, opcode, index, value, ptr, option);
    }
    // Runs before the fixture's members are destroyed, so the host stub and the log still exist
    // while the objects close.
    void TearDown() override {
        for (TestGui *gui : alive) {
            dispatch(gui, GDM_CLOSE);
        }
    }

    StubHost host;
    std::shared_ptr<Log> log = std::make_shared<Log>();
    // Objects for TearDown to close. One that a test has already closed must not be in here, or it
    // would be dispatched to after its destruction.
    std::vector<TestGui *> alive;
};

TEST_F(GuiBase, FreshRecordReadsAsTheHostExpectsAndNoHostCallWasMade) {
    TestGui *gui = make(StubHost::callback(), 0x12345678);
    alive.push_back(gui);
    const auto *bytes = reinterpret_cast<const unsigned char *>(gui->GetRecord());
    // Compared as bytes in memory order, not as an integer, so the byte order of the stored mark
    // matters too.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), 4), "MPES");
    uint32_t w;
    std::memcpy(&w, bytes + 4, 4);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(gui->GetRecord()->host_handle, 0x12345678);
    EXPECT_EQ(gui->GetRecord()->instance, static_cast<SEGUI_base *>(gui));
    EXPECT_NE(gui->GetRecord()->dispatcher, nullptr);
    for (int32_t r : gui->GetRecord()->reserved) {
        EXPECT_EQ(r, 0);
    }
    // The offset of the handle depends on the pointer size; 12 is checked only where pointers take
    // four bytes.
    if (sizeof(void *) == 4) {
        std::memcpy(&w, bytes + 12, 4);
        EXPECT_EQ(w, 0x12345678u);
    }
    // Constructing the object must not call back into the host.
    EXPECT_THAT(host.calls(), IsEmpty());
}

// One dispatcher call and the log line it must cause. The pointer isn't listed because each row is
// sent with the same non-null one.
struct Route {
    int32_t opcode, index, value;
    float option;
    const char *expected; // the operation reached, or "" for none
    intptr_t result;
};

TEST_F(GuiBase, EveryOpcodeReachesItsOperationWithItsArgumentsInPlace) {
    int target = 0;
    // The four opcode 0 rows show that only an index of exactly 1 starts with true; 2 and -1 give
    // false. For opcodes 3 to 5 index and value become x and y of the point, and opcode 6 hands
    // over value before index, so {6, 5, 9} logs "op6 9 5 ptr". Opcodes 13, 100 and -1 must reach
    // no operation and answer 0.
    const Route routes[] = {
        {0, 1, 0, 0.0f, "start 1", 0},
        {0, 0, 0, 0.0f, "start 0", 0},
        {0, 2, 0, 0.0f, "start 0", 0},
        {0, -1, 0, 0.0f, "start 0", 0},
        {2, 7, 8, 0.0f, "op2 7 ptr", 0},
        {3, 10, 20, 0.5f, "op3 ptr 0.5 10 20", 0},
        {4, -3, 4, -2.0f, "op4 ptr -2 -3 4", 0},
        {5, 1, 2, 3.0f, "op5 ptr 3 1 2", 0},
        {6, 5, 9, 0.0f, "op6 9 5 ptr", 0},
        {7, 2, 0, 0.0f, "pin 2 own", 0},
        {8, 1, 1, 0.0f, "op8 ptr", 0},
        {9, 1, 1, 0.0f, "op9 ptr", 0},
        {10, 0, 0, 0.0f, "op10", 0},
        {11, 4, 5, 0.0f, "op11 4", 0},
        {12, 6, 5, 0.0f, "op12 6", 0},
        {13, 1, 1, 0.0f, "", 0},
        {100, 1, 1, 0.0f, "", 0},
        {-1, 1, 1, 0.0f, "", 0},
    };
    TestGui *gui = make();
    alive.push_back(gui);
    for (const Route &r : routes) {
        // Each row is judged on its own entries, so those of the row before have to go first.
        log->clear();
        EXPECT_EQ(dispatch(gui, r.opcode, r.index, r.value, &target, r.option), r.result) << r.opcode;
        if (*r.expected == '\0') {
            EXPECT_THAT(*log, IsEmpty()) << r.opcode;
        } else {
            EXPECT_THAT(*log, ElementsAre(r.expected)) << r.opcode;
        }
    }
    EXPECT_THAT(host.calls(), IsEmpty());
}

TEST_F(GuiBase, Opcode10AnswersWhatTheOperationSays) {
    TestGui *gui = make();
    alive.push_back(gui);
    EXPECT_EQ(dispatch(gui, 10), 0);
    gui->answer10 = true;
    EXPECT_EQ(dispatch(gui, 10), 1);

    // The base class's own answer to opcode 10 is 0. This object isn't a TestGui and can't go into
    // `alive`, so the test closes it itself.
    SEGUI_base *plain = new SEGUI_base(StubHost::callback(), 1);
    EXPECT_EQ(plain->GetRecord()->dispatcher(plain->GetRecord(), 10, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(plain->GetRecord()->dispatcher(plain->GetRecord(), GDM_CLOSE, 0, 0, nullptr, 0.0f), 1);
}

TEST_F(GuiBase, CloseRunsCloseThenTheDestructorAndAnswersOne) {
    // Kept out of `alive` because the test closes it; only the log is read afterwards.
    TestGui *gui = make();
    EXPECT_EQ(dispatch(gui, GDM_CLOSE), 1);
    EXPECT_THAT(*log, ElementsAre("close", "destructor"));
}

TEST_F(GuiBase, TheHandlersPinIsItsOwnWhileTheSharedAccessorIsRepointed) {
    TestGui *gui = make();
    alive.push_back(gui);
    gui->touch_shared_pin = true;
    dispatch(gui, GDM_PIN_VALUE_CHANGED, 2);
    // The second entry still says 2, though GetPin(0) ran in between.
    EXPECT_THAT(*log, ElementsAre("pin 2 own", "pin after GetPin 2"));
}

TEST_F(GuiBase, GetPinHandsOutOneSharedAccessorForAllInstances) {
    TestGui *a = make();
    TestGui *b = make();
    alive = {a, b};
    SEGuiPin &first = a->GetPin(1);
    SEGuiPin &second = b->GetPin(3);
    EXPECT_EQ(&first, &second);
    // Asking b for pin 3 has also changed what `first` refers to: it was pin 1 of a and now reads
    // as pin 3 of b.
    EXPECT_EQ(first.GetIndex(), 3);
    EXPECT_EQ(first.GetOwner(), b);
    const SEGuiPin kept = a->GetPin(5); // a copy keeps its pin
    b->GetPin(0);
    EXPECT_EQ(kept.GetIndex(), 5);
    EXPECT_EQ(kept.GetOwner(), a);
}

TEST_F(GuiBase, CallHostPassesTheRecordAndReturnsTheHostsResultUnchanged) {
    TestGui *gui = make();
    alive.push_back(gui);
    int target = 0;
    // The negative answers would show a result that was clamped or turned into a flag on its way
    // back.
    for (intptr_t answer : {intptr_t{0}, intptr_t{5}, intptr_t{-1}, intptr_t{-123456}}) {
        host.answerWith([answer](const StubCall &) { return answer; });
        EXPECT_EQ(gui->CallHost(33, -4, 9, &target, 1.25f), answer);
    }
    ASSERT_EQ(host.calls().size(), 4u);
    // The four calls differ only in the host's answer, so checking the arguments of the last one
    // is enough.
    const StubCall &c = host.calls().back();
    EXPECT_EQ(c.record, gui->GetRecord());
    EXPECT_EQ(c.opcode, 33);
    EXPECT_EQ(c.index, -4);
    EXPECT_EQ(c.value, 9);
    EXPECT_EQ(c.pointer, &target);
    EXPECT_EQ(c.option, 1.25f);
}

TEST_F(GuiBase, WrappersPlaceTheirArgumentsAndOpcode20ReadsNonZeroAsTrue) {
    TestGui *gui = make();
    alive.push_back(gui);
    int target = 0;
    host.answerWith([](const StubCall &) { return intptr_t{77}; });
    EXPECT_EQ(gui->SendOpcode8(3, 4, &target), 77);
    gui->SendOpcode18(&target);
    gui->SendOpcode19(&target);
    ASSERT_EQ(host.calls().size(), 3u);
    // Opcode, index and value of each call. Opcodes 18 and 19 take only a pointer, so their other
    // arguments must arrive as 0.
    const std::vector<std::array<int32_t, 3>> expected = {{8, 3, 4}, {18, 0, 0}, {19, 0, 0}};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(host.calls()[k].opcode, expected[k][0]);
        EXPECT_EQ(host.calls()[k].index, expected[k][1]);
        EXPECT_EQ(host.calls()[k].value, expected[k][2]);
        EXPECT_EQ(host.calls()[k].pointer, &target);
        EXPECT_EQ(host.calls()[k].option, 0.0f);
    }
    // 2 and -1 would fail if the wrapper compared the answer with 1 instead of testing for
    // non-zero.
    for (intptr_t answer : {intptr_t{1}, intptr_t{2}, intptr_t{-1}}) {
        host.answerWith([answer](const StubCall &) { return answer; });
        EXPECT_TRUE(gui->TestOpcode20(&target)) << answer;
    }
    host.answerWith([](const StubCall &) { return intptr_t{0}; });
    EXPECT_FALSE(gui->TestOpcode20(&target));
    EXPECT_EQ(host.calls().back().opcode, 20);
}

// Float arguments on their way through the user-interface side: each path takes a float with the
// given bits in and answers the bits that arrived at its end, read with memcpy.
constexpr uint32_t kSignalingNaNs[] = {0x7F800001u, 0xFF800001u}; // an x87 load would quiet both

// Global because keepHostOption is a plain function and has no object of its own to store the bits
// in.
uint32_t g_host_option_bits = 0;

intptr_t SE_CALL keepHostOption(void *, int32_t, int32_t, int32_t, void *, float option) {
    g_host_option_bits = bytesOf(option);
    return 0;
}

// Works only for opcodes 3 to 5, whose handlers store the bits in gui->option_bits; any other
// opcode would return what was there before.
uint32_t dispatchOption(TestGui *gui, int32_t opcode, uint32_t bits) {
    int target = 0;
    SEGuiRecord *r = gui->GetRecord();
    r->dispatcher(r, opcode, 1, 2, &target, se::FloatOf(bits));
    return gui->option_bits;
}

// One way for a float to travel. `carry` is a plain function pointer, so the lambdas in the table
// may not capture anything.
struct GuiFloatPath {
    const char *name;
    uint32_t (*carry)(TestGui *gui, uint32_t bits);
};

const GuiFloatPath kGuiFloatPaths[] = {
    {"dispatcher opcode 3", [](TestGui *gui, uint32_t bits) { return dispatchOption(gui, 3, bits); }},
    {"dispatcher opcode 4", [](TestGui *gui, uint32_t bits) { return dispatchOption(gui, 4, bits); }},
    {"dispatcher opcode 5", [](TestGui *gui, uint32_t bits) { return dispatchOption(gui, 5, bits); }},
    {"CallHost",
     [](TestGui *gui, uint32_t bits) {
         gui->CallHost(33, 0, 0, nullptr, se::FloatOf(bits));
         return g_host_option_bits;
     }},
    {"SEGuiPin::SetFloat",
     [](TestGui *gui, uint32_t bits) {
         gui->GetPin(1).SetFloat(se::FloatOf(bits));
         return g_host_option_bits;
     }},
};

TEST_F(GuiBase, SignalingNaNsPassEveryFloatPathBitForBit) {
    // Replaces the stub's callback, as the two host paths need the raw option bits.
    TestGui *gui = make(&keepHostOption);
    alive.push_back(gui);
    for (const GuiFloatPath &path : kGuiFloatPaths) {
        // Both patterns have the quiet bit 0x00400000 clear. A quieted 0x7F800001 would come back
        // as 0x7FC00001 and fail the comparison.
        for (uint32_t bits : kSignalingNaNs) {
            // Without the reset, bits left by the previous path could pass for a delivery that
            // never happened; 0 is neither of the patterns.
            gui->option_bits = 0;
            g_host_option_bits = 0;
            EXPECT_EQ(path.carry(gui, bits), bits) << path.name << ", bits 0x" << std::hex << bits;
        }
    }
}

TEST_F(GuiBase, CallHostWithoutACallbackIsAContractFailure) {
    // In this style the child process runs the test binary again up to the death statement,
    // instead of carrying on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestGui *gui = make(nullptr);
    EXPECT_DEATH(gui->CallHost(22, 0, 0, nullptr, 0.0f), literal(contractMessage("seaudioMaster", "SEGUI_base", 134)));
    // A pin reaches the host through its owner, so it must end in the same failure message as the
    // direct call. Both statements die in a child process, which leaves `gui` here alive to be
    // closed.
    EXPECT_DEATH(gui->GetPin(0).GetFloat(), literal(contractMessage("seaudioMaster", "SEGUI_base", 134)));
    dispatch(gui, GDM_CLOSE); // TestGui makes no host call on its way out
}

} // namespace
