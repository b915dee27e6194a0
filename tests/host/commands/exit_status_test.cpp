// A module's crash and abort end `modhost run` with statuses of their own, the same on every
// target, and never with a status that means something else (out of memory, a library that
// cannot be loaded).
#include "commands/ExitStatus.h"
#include "platform/ChildProcess.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(ModhostExitStatus, AModulesCrashIs8AndItsAbortIs9WithAMessage) {
    const struct {
        const char *command;
        const char *module;
        int status;
        const char *message;
    } cases[] = {
        {"run", "0", modhost::kExitModuleCrash, "modhost: the module crashed: "},
        {"run", "1", modhost::kExitModuleAbort, "modhost: the module ended the process with abort()"},
        // Checks run in modhost's own process end it as a session does (the library checks make
        // every module of the library, and module 1's abort() comes first).
        {"validate", "1", modhost::kExitModuleAbort, "modhost: the module ended the process with abort()"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.module);
        modhost::ChildOptions options;
        options.arguments =
            std::string(c.command) == "run"
                ? std::vector<std::string>{"run", TEXTSTASH_ENDS_BADLY, "-", "--quiet", "--module", c.module}
                : std::vector<std::string>{"validate", TEXTSTASH_ENDS_BADLY, "--in-process", "--module", c.module};
        options.timeout_seconds = 120;
        const modhost::ChildResult r = modhost::runChild(TEXTSTASH_MODHOST, options);
        ASSERT_EQ(r.ending, modhost::ChildResult::Ending::Exited) << r.describe() << "\n" << r.err;
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        // No debugger, crash dialog or report of the system's own comes between (Wine's included).
        EXPECT_THAT(r.err, Not(HasSubstr("starting debugger")));
        EXPECT_THAT(r.err, Not(HasSubstr("This application has requested the Runtime")));
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's report of a bad access says more than modhost's would: it comes first.
        EXPECT_THAT(r.err, AnyOf(HasSubstr(c.message), HasSubstr("ERROR: AddressSanitizer: SEGV"),
                                 HasSubstr("runtime error: store to null pointer")));
#else
        EXPECT_THAT(r.err, HasSubstr(c.message));
#endif
    }
}

// A failed contract check of the framework says its condition, file and line before the process
// ends, on every target (on Windows the C runtime's _assert writes it into a buffered stream, which
// the abort handler flushes): zr_TextStash has no audio-side pin, so a status event for pin 0
// breaks GetPin's precondition.
TEST(ModhostExitStatus, AFailedContractCheckSaysItsConditionFileAndLine) {
    modhost::ChildOptions options;
    options.arguments = {"run", TEXTSTASH_SEM, "-", "--quiet"};
    options.input = "event 0 0 0 0 0\nprocess 1\n";
    options.timeout_seconds = 120;
    const modhost::ChildResult r = modhost::runChild(TEXTSTASH_MODHOST, options);
    ASSERT_EQ(r.ending, modhost::ChildResult::Ending::Exited) << r.describe() << "\n" << r.err;
    EXPECT_EQ(r.exit_code, modhost::kExitModuleAbort) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Assertion failed: m_pins != 0, file sdk/se_sdk2/SEModule_base, line 150"));
    EXPECT_THAT(r.err, HasSubstr("modhost: the module ended the process with abort()"));
}

} // namespace
