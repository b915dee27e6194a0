// A whole session with the built zr_TextStash.sem, loaded as the host loads it: the full trace of
// calls in both directions.
#include "instance/Session.h"
#include "library/ModuleLibrary.h"
#include "trace_text.h"

#include <gmock/gmock.h>

using namespace testing_support;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

TEST(Session, CopyAndPasteThroughTheLoadedLibrary) {
    modhost::CallTrace trace{modhost::CallTrace::Retention::KeepAll};
    auto library = modhost::ModuleLibrary::open(TEXTSTASH_SEM, trace);
    modhost::SessionSettings settings;
    settings.sample_rate = 48000.0f;
    settings.block_size = 256;
    {
        modhost::Session session(*library, trace, settings);
        session.start();
        ASSERT_EQ(session.pins().size(), 4u);
        modhost::GuiInstance &gui = session.gui();
        const int32_t io = gui.findPin("IO_TEXT"), copy = gui.findPin("COPY"), paste = gui.findPin("PASTE"),
                      buffer = gui.findPin("BUFFER");
        EXPECT_EQ(std::vector<int32_t>({io, copy, paste, buffer}), std::vector<int32_t>({0, 1, 2, 3}));

        session.audio().processBlock();
        session.audio().processBlock();
        gui.setText(io, "copied text");
        gui.setFloat(copy, 1.0f);
        gui.setFloat(copy, 0.0f);
        EXPECT_EQ(gui.text(buffer), "copied text");
        gui.setText(io, "other");
        gui.setFloat(paste, 1.0f);
        gui.setFloat(paste, 0.0f);
        EXPECT_EQ(gui.text(io), "copied text");
        session.finish();
        EXPECT_FALSE(session.audio().alive());
        EXPECT_FALSE(session.gui().alive());
        EXPECT_THAT(session.faults(), IsEmpty());
    }

    const std::vector<std::string> expected = {
        // enumerate, make both instances
        "export getModuleProperties", "export getModuleProperties", "export makeModule", "export makeModule",
        // rate, block size, the pin descriptions, open, start
        "dm 2 o=48000", "dm 3 v=256", "dm 6 p", "dm 6 i=1 p", "dm 6 i=2 p", "dm 6 i=3 p", "dm 6 i=4 p", "dm 0", "cb 22",
        "cb 14", "gdm 0", "cb 22",
        // two idle blocks
        "proc", "cb 10", "proc", "cb 10",
        // IO_TEXT set; COPY to 1 (no action), then to 0: the copy, and the host's notice for BUFFER
        "gdm 7", "gdm 7 i=1", "cb 14 i=1 p", "gdm 7 i=1", "cb 14 i=1 p", "cb 7", "cb 7", "cb 6 i=3 p", "gdm 7 i=3",
        // IO_TEXT changed; PASTE to 1, then to 0: the paste, and the notice for IO_TEXT
        "gdm 7", "gdm 7 i=2", "cb 14 i=2 p", "gdm 7 i=2", "cb 14 i=2 p", "cb 7 i=3", "cb 7 i=3", "cb 6 p", "gdm 7",
        // close both
        "gdm 1", "cb 22", "dm 1"};
    EXPECT_THAT(calls(trace), ElementsAreArray(expected));

    // Every callback came with the record makeModule answered for its instance.
    uintptr_t audio_record = 0, gui_record = 0;
    for (const auto &r : trace.records()) {
        if (r.kind == modhost::CallKind::Export && r.function == "makeModule") {
            (r.value == 1 ? audio_record : gui_record) = static_cast<uintptr_t>(r.result);
        }
        if (r.kind == modhost::CallKind::Callback) {
            EXPECT_EQ(r.record, r.side == modhost::Side::Audio ? audio_record : gui_record);
        }
    }
    EXPECT_NE(audio_record, 0u);
    EXPECT_NE(gui_record, 0u);
}

TEST(Session, AModuleIndexTheLibraryDoesNotHoldIsReported) {
    modhost::CallTrace trace{modhost::CallTrace::Retention::KeepAll};
    auto library = modhost::ModuleLibrary::open(TEXTSTASH_SEM, trace);
    modhost::SessionSettings settings;
    settings.module = 1;
    modhost::Session session(*library, trace, settings);
    EXPECT_THROW(session.start(), modhost::SessionError);
    EXPECT_FALSE(session.audio().alive());
}

} // namespace
