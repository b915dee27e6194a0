// The two exported functions, called in-process.
#include "entry_points.h"
#include "instance/AudioInstance.h"
#include "instance/GuiInstance.h"
#include "trace_text.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace testing_support;

namespace {

// Calls the two exported functions directly, getModuleProperties and makeModule, and checks what
// they write and return. word() reads 32 bits at a byte offset through memcpy, so the start of a
// returned record can be checked without knowing its type. Instances are attached to a recording
// host before being opened or closed, except in the test without a callback, which drives the
// record's own function pointers.
uint32_t word(const void *p, size_t offset) {
    uint32_t w;
    std::memcpy(&w, static_cast<const unsigned char *>(p) + offset, 4);
    return w;
}

TEST(EntryPoints, PropertiesOfModuleZero) {
    SEModuleProperties p;
    std::memset(&p, 0xCD, sizeof p);
    EXPECT_NE(getModuleProperties(0, &p), 0);
    // These compare addresses: the three fields have to point to one and the same text.
    EXPECT_EQ(p.name, p.id);
    EXPECT_EQ(p.name, p.about);
    EXPECT_STREQ(p.name, "zr_TextStash");
    EXPECT_EQ(p.word_a, 512);
    EXPECT_EQ(p.word_b, 256);
    EXPECT_EQ(p.common_word, 2230);
    SEModuleProperties again{};
    getModuleProperties(0, &again);
    EXPECT_EQ(again.name, p.name); // one constant text, not a fresh copy
}

TEST(EntryPoints, OtherIndicesWriteOnlyTheCommonWord) {
    for (int32_t index : {1, 2, 1000, -1, INT32_MIN}) {
        SEModuleProperties p;
        std::memset(&p, 0xCD, sizeof p);
        EXPECT_EQ(getModuleProperties(index, &p), 0) << index;
        EXPECT_EQ(p.common_word, 2230);
        const auto *bytes = reinterpret_cast<const unsigned char *>(&p);
        // Every byte in front of common_word must still hold the fill value, which also covers
        // padding between the fields.
        for (size_t k = 0; k < offsetof(SEModuleProperties, common_word); ++k) {
            EXPECT_EQ(bytes[k], 0xCD) << index << " byte " << k;
        }
    }
}

TEST(EntryPoints, MakeModuleAnswersRecordsOfTheRightKind) {
    modhost::CallTrace trace{modhost::CallTrace::Retention::KeepAll};
    modhost::AudioInstance a(trace, "a");
    modhost::AudioInstance b(trace, "b");
    void *ra = makeModule(0, 1, modhost::AudioInstance::callback(), a.handle());
    void *rb = makeModule(0, 1, modhost::AudioInstance::callback(), b.handle());
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    EXPECT_NE(ra, rb);
    EXPECT_EQ(word(ra, 0), 0x5345504Cu);
    EXPECT_EQ(word(ra, 4), 1u);
    EXPECT_EQ(static_cast<int32_t>(word(ra, 8)), a.handle());
    a.attach(static_cast<SEModuleRecord *>(ra));
    b.attach(static_cast<SEModuleRecord *>(rb));
    // Making and attaching the two instances has called neither way so far.
    EXPECT_TRUE(trace.records().empty());

    // Independent instances: opening one leaves the other as it was.
    const SEProcessFunction before = b.record()->process_function;
    a.open();
    EXPECT_NE(a.record()->process_function, before);
    EXPECT_EQ(b.record()->process_function, before);
    // Closing an instance that was never opened still answers 1.
    EXPECT_EQ(b.close(), 1);
    a.processBlock();
    // a goes on working after b is closed: its last host call is that of its idle function.
    EXPECT_EQ(callbacks(trace).back(), "cb 10");

    modhost::GuiInstance g(trace);
    void *gui = makeModule(0, 2, modhost::GuiInstance::callback(), g.handle());
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(word(gui, 0), 0x5345504Du);
    EXPECT_EQ(static_cast<SEGuiRecord *>(gui)->host_handle, g.handle());
    g.attach(static_cast<SEGuiRecord *>(gui));
    // This one was never started either, yet its closing call reaches the host.
    EXPECT_EQ(g.close(), 1);
    EXPECT_EQ(callbacks(trace).back(), "cb 22");
}

TEST(EntryPoints, AnAudioInstanceWithoutCallbackOpensProcessesAndCloses) {
    // Its idle process function ends in a host call, which without a callback is no call at all.
    auto *record = static_cast<SEModuleRecord *>(makeModule(0, 1, nullptr, 3));
    ASSERT_NE(record, nullptr);
    const SEProcessFunction before = record->process_function;
    EXPECT_EQ(record->dispatcher(record, DM_OPEN, 0, 0, nullptr, 0.0f), 0);
    EXPECT_NE(record->process_function, before);
    // A block of 0 frames has to be accepted too.
    for (int32_t frames : {0, 1, 64}) {
        record->process_function(record->instance, 0, frames);
    }
    EXPECT_EQ(record->dispatcher(record, DM_CLOSE, 0, 0, nullptr, 0.0f), 1);
}

TEST(EntryPoints, UnknownKindsAndIndicesMakeNothing) {
    // Each row is a module index and a kind. Rows such as {1, 1} pair a known kind with a wrong
    // index, {0, 3} the reverse, so both have to be checked.
    const int32_t cases[][2] = {{0, 0}, {0, 3}, {0, -1}, {1, 1}, {1, 2}, {-1, 1}, {0, 1000}};
    for (const auto &c : cases) {
        EXPECT_EQ(makeModule(c[0], c[1], modhost::AudioInstance::callback(), 1), nullptr) << c[0] << "," << c[1];
    }
}

} // namespace
