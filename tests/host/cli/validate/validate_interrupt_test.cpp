// No check's child outlives the validator: ended with it when it is interrupted (which it reports,
// with status 130), and when it is killed outright.
#include "platform/ChildProcess.h"
#include "validate_test_support.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

using ::testing::HasSubstr;

namespace {

const std::string kSem = TEXTSTASH_SEM;
// Generous: the machine may be slow and busy, and under Wine slower still.
constexpr double kPatienceSeconds = 60.0;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The process id the hung check wrote, once it has written it.
unsigned long hungCheckId() {
    const double until = now() + kPatienceSeconds;
    while (now() < until) {
        unsigned long id = 0;
        if (std::ifstream(validate_test::hangPidFile()) >> id && id != 0) {
            return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// Whether the process has ended (or is only a zombie no one has reaped yet) within the patience.
bool ended(unsigned long id) {
#if defined(_WIN32)
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) {
        return true;
    }
    const bool gone = WaitForSingleObject(process, static_cast<DWORD>(kPatienceSeconds * 1000)) == WAIT_OBJECT_0;
    CloseHandle(process);
    return gone;
#else
    const double until = now() + kPatienceSeconds;
    while (now() < until) {
        if (kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH) {
            return true;
        }
        std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
        std::string pid, name, state;
        if (stat >> pid >> name >> state && state == "Z") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
#endif
}

// The validator over the hung check, started as a program of its own and waited for until its
// check's child runs.
std::unique_ptr<modhost::ChildProcess> startHungValidation(unsigned long &check_id) {
    std::remove(validate_test::hangPidFile().c_str());
    modhost::ChildOptions options;
    options.arguments = {"validate", kSem, "--include", "test.hangs", "--timeout", "0"};
    options.timeout_seconds = 0; // ended by the test itself
    auto validator = std::make_unique<modhost::ChildProcess>(modhost::currentExecutable(), options);
    EXPECT_TRUE(validator->start()) << validator->result().problem;
    check_id = hungCheckId();
    return validator;
}

#if !defined(_WIN32)
TEST(ValidateInterrupt, ASignalEndsTheChecksChildrenAndTheRunSaysItWasInterruptedWithStatus130) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        unsigned long check_id = 0;
        const auto validator = startHungValidation(check_id);
        ASSERT_NE(check_id, 0u) << "the hung check never started";
        ASSERT_EQ(kill(static_cast<pid_t>(validator->processId()), signal), 0);
        const double until = now() + kPatienceSeconds;
        while (!validator->wait(100) && now() < until) {
        }
        const modhost::ChildResult &r = validator->result();
        ASSERT_EQ(r.ending, modhost::ChildResult::Ending::Exited) << r.describe() << r.err;
        EXPECT_EQ(r.exit_code, 130) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr("modhost: interrupted (signal " + std::to_string(signal) +
                                     "): 0 of 1 checks finished; the checks still running were ended"));
        EXPECT_TRUE(ended(check_id)) << "the hung check's child " << check_id << " outlived the validator";
    }
}
#endif

TEST(ValidateInterrupt, AValidatorKilledOutrightTakesItsChildrenWithIt) {
    unsigned long check_id = 0;
    auto validator = startHungValidation(check_id);
    ASSERT_NE(check_id, 0u) << "the hung check never started";
    validator.reset(); // ends the validator at once: no handler of its own runs
    EXPECT_TRUE(ended(check_id)) << "the hung check's child " << check_id << " outlived the validator";
}

} // namespace
