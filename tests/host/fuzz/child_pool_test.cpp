// The pool of children that runs a fuzz batch.
#include "fuzz/Finding.h"
#include "harness/ChildPool.h"
#include "platform/ChildProcess.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using modhost::ChildResult;

namespace {

// The pool's stop, which ends a fuzz batch at a new finding or at the end of the run's time: the
// children still running are ended (these would hang for ten minutes) and no more is heard of.
TEST(ChildPool, AStopEndsTheChildrenStillRunningAndHearsNoMore) {
    const std::string library = std::string(BROKEN_MODULES_DIR) + "/hangs_on_one_frame.sem";
    std::vector<modhost::harness::ChildJob> jobs;
    jobs.push_back({TEXTSTASH_MODHOST, modhost::fuzz::sessionChild(library, 0, "process 1\n", 600)});
    for (int k = 0; k < 3; ++k) {
        jobs.push_back({TEXTSTASH_MODHOST, modhost::fuzz::sessionChild(library, 0, "block 1\nprocess 1\n", 600)});
    }
    std::vector<std::size_t> heard;
    const bool whole = modhost::harness::runChildren(
        jobs, 4, [&](std::size_t index, const ChildResult &) { heard.push_back(index); }, nullptr,
        [&] { return !heard.empty(); });
    EXPECT_TRUE(whole) << "a stop is no interruption";
    EXPECT_EQ(heard, std::vector<std::size_t>{0});
}

} // namespace
