// A trace that is off takes no records: the host then only counts its calls (CallTrace::skip), and
// what the trace output writes once it is on is numbered as if every call had been recorded.
#include "trace/CallTrace.h"
#include "trace/TraceOutput.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void oneCall(modhost::CallTrace &trace, int32_t opcode) {
    trace.finish(trace.begin(modhost::makeCall(modhost::Side::Audio, modhost::CallKind::Dispatch, "audio", nullptr,
                                               opcode, 0, 0, nullptr, 0.0f)),
                 0);
}

TEST(TraceWanted, RecordsAreWantedWhileTheOutputShowsWritesOrFeedsThem) {
    modhost::CallTrace trace;
    EXPECT_TRUE(trace.wanted()) << "a trace no output listens to";
    {
        std::ostringstream console;
        modhost::TraceOutput output(trace, console, false);
        EXPECT_FALSE(trace.wanted());
        output.show(true);
        EXPECT_TRUE(trace.wanted());
        output.show(false);
        EXPECT_FALSE(trace.wanted());
        struct Sink : modhost::TraceSink {
            void add(const modhost::CallRecord &) override {}
        } sink;
        output.setSink(sink);
        EXPECT_TRUE(trace.wanted());
    }
    EXPECT_TRUE(trace.wanted()) << "the output is gone";
    modhost::CallTrace kept(modhost::CallTrace::Retention::KeepAll);
    std::ostringstream console;
    modhost::TraceOutput output(kept, console, false);
    EXPECT_TRUE(kept.wanted()) << "a trace that keeps its records";
}

// A watch of calls that do not return hears of a call through its record: while one is set, a
// trace that is off still records every call.
TEST(TraceWanted, ACallWatchWantsEveryRecord) {
    modhost::CallTrace trace;
    std::ostringstream console;
    modhost::TraceOutput output(trace, console, false);
    ASSERT_FALSE(trace.wanted());
    struct Watch : modhost::CallWatch {
        int starts = 0, returns = 0;
        void started(const modhost::CallRecord &) override { ++starts; }
        void returned() override { ++returns; }
    } watch;
    modhost::setCallWatch(&watch);
    EXPECT_TRUE(trace.wanted());
    oneCall(trace, 3);
    modhost::setCallWatch(nullptr);
    EXPECT_FALSE(trace.wanted());
    EXPECT_EQ(watch.starts, 1);
    EXPECT_EQ(watch.returns, 1);
}

TEST(TraceWanted, CallsSkippedWhileOffKeepTheirPlaceInTheNumbering) {
    const std::string path = std::string(TEXTSTASH_TEST_OUTPUT) + "/trace_wanted_test.jsonl";
    {
        modhost::CallTrace trace;
        std::ostringstream console;
        modhost::TraceOutput output(trace, console, false);
        oneCall(trace, 1); // recorded though not shown: number 0
        trace.skip();      // 1 and 2
        trace.skip();
        ASSERT_TRUE(output.openFile(path));
        EXPECT_TRUE(trace.wanted());
        oneCall(trace, 7); // number 3
        oneCall(trace, 8); // number 4
        EXPECT_EQ(trace.count(), 5u);
        ASSERT_TRUE(output.finish());
        EXPECT_EQ(console.str(), "");
    }
    std::ifstream in(path);
    std::string first, second, more;
    ASSERT_TRUE(std::getline(in, first));
    ASSERT_TRUE(std::getline(in, second));
    EXPECT_FALSE(std::getline(in, more));
    EXPECT_THAT(first, ::testing::HasSubstr("\"seq\":3"));
    EXPECT_THAT(second, ::testing::HasSubstr("\"seq\":4"));
    in.close();
    std::remove(path.c_str());
}

} // namespace
