// What a session holds at its peak, measured on the modhost program itself in a child process:
// a large text copied and pasted costs at most four times the text above a session with a small
// one (the script line, the source value, the module's copy, the target value), and a long
// session holds no more than a short one.
#include "platform/ChildProcess.h"
#include "test_files.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

using testing_support::writeOutputFile;

#if defined(__SANITIZE_ADDRESS__)
constexpr double kShadow = 1.125;
#else
constexpr double kShadow = 1.0;
#endif

modhost::ChildResult runModhost(const std::string &script) {
    modhost::ChildOptions options;
    options.arguments = {"run", TEXTSTASH_SEM, script, "--quiet"};
    // Freed memory counts as freed under AddressSanitizer too.
    options.environment = {{"ASAN_OPTIONS", "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"}};
    options.timeout_seconds = 300;
    return modhost::runChild(TEXTSTASH_MODHOST, options);
}

std::string copyAndPaste(std::size_t length) {
    return "set IO_TEXT \"" + std::string(length, 'A') +
           "\"\npulse COPY\nset IO_TEXT \"x\"\npulse PASTE\nshow BUFFER\nshow IO_TEXT\n";
}

TEST(MemoryPeak, ALargeCopyAndPasteCostsAtMostFourTimesTheText) {
    const std::size_t big = std::size_t{64} << 20;
    const modhost::ChildResult small = runModhost(writeOutputFile("peak_small.modhost", copyAndPaste(16)));
    const modhost::ChildResult large = runModhost(writeOutputFile("peak_large.modhost", copyAndPaste(big)));
    ASSERT_EQ(small.ending, modhost::ChildResult::Ending::Exited) << small.describe() << small.err;
    ASSERT_EQ(large.ending, modhost::ChildResult::Ending::Exited) << large.describe() << large.err;
    ASSERT_EQ(large.exit_code, 0) << large.err;
    // Both texts really travelled.
    EXPECT_THAT(large.out, ::testing::HasSubstr("BUFFER = \"AAAA"));
    EXPECT_THAT(large.out, ::testing::HasSubstr("IO_TEXT = \"AAAA"));
    EXPECT_THAT(large.out, ::testing::HasSubstr("(67108864 bytes)"));
    if (small.peak_memory == 0) {
        GTEST_SKIP() << "the platform reports no peak memory of a child (Wine); the in-process count in "
                        "script_memory_tests holds the same bound";
    }
    const double ratio = static_cast<double>(large.peak_memory - small.peak_memory) / static_cast<double>(big);
    RecordProperty("peak_ratio", std::to_string(ratio));
    // The resident set counts whole pages and the allocator's own headers: 1 % over the four
    // values is that, not a fifth copy (which would be 5.0). Under AddressSanitizer it holds the
    // shadow of each block too, a byte for every eight: there four values are 4.5 times the text
    // and a fifth copy 5.6.
    EXPECT_LE(ratio, 4.04 * kShadow) << "peak " << large.peak_memory << " bytes against " << small.peak_memory;
}

TEST(MemoryPeak, AnExpectOfALargeTextKeepsNoCopyOfItsOwn) {
    // The copy and paste as above, then the pasted text expected: the expect's line is the only
    // thing more, held where the first line was.
    const std::size_t big = std::size_t{64} << 20;
    const auto session = [](std::size_t length) {
        return copyAndPaste(length) + "expect IO_TEXT \"" + std::string(length, 'A') + "\"\n";
    };
    const modhost::ChildResult small = runModhost(writeOutputFile("peak_expect_small.modhost", session(16)));
    const modhost::ChildResult large = runModhost(writeOutputFile("peak_expect_large.modhost", session(big)));
    ASSERT_EQ(large.ending, modhost::ChildResult::Ending::Exited) << large.describe() << large.err;
    ASSERT_EQ(large.exit_code, 0) << "the expect holds: " << large.err;
    if (small.peak_memory == 0) {
        GTEST_SKIP() << "the platform reports no peak memory of a child (Wine)";
    }
    const double ratio = static_cast<double>(large.peak_memory - small.peak_memory) / static_cast<double>(big);
    RecordProperty("peak_ratio", std::to_string(ratio));
    EXPECT_LE(ratio, 4.04) << "peak " << large.peak_memory << " bytes against " << small.peak_memory;
}

TEST(MemoryPeak, ALongSessionHoldsNoMoreThanAShortOne) {
    const modhost::ChildResult shorter = runModhost(writeOutputFile("peak_short.modhost", "process 1000\n"));
    const modhost::ChildResult longer = runModhost(writeOutputFile("peak_long.modhost", "process 400000\n"));
    if (shorter.peak_memory == 0) {
        GTEST_SKIP() << "the platform reports no peak memory of a child (Wine)";
    }
    ASSERT_EQ(longer.ending, modhost::ChildResult::Ending::Exited) << longer.describe() << longer.err;
    ASSERT_EQ(longer.exit_code, 0) << longer.err;
    // 400,000 blocks make 800,000 calls: kept, they would take well over 100 MB.
    EXPECT_LE(longer.peak_memory, shorter.peak_memory + (std::size_t{8} << 20))
        << longer.peak_memory << " bytes against " << shorter.peak_memory;
}

} // namespace
