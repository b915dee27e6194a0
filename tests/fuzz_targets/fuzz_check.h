// FUZZ_CHECK: a rule the code under test must keep whatever the input. A broken one prints what
// was expected and ends the process, which libFuzzer reports as a finding and keeps the input of.
// It stays on in every build type (the fuzz build defines NDEBUG, so assert would vanish).
#ifndef TESTS_FUZZ_FUZZ_CHECK_H
#define TESTS_FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

[[noreturn]] inline void checkFailed(const char *condition, const char *what, const char *file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s\n  rule: %s\n  at %s:%d\n", condition, what, file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzzing

#define FUZZ_CHECK(condition, what)                                                                                    \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            ::fuzzing::checkFailed(#condition, what, __FILE__, __LINE__);                                              \
        }                                                                                                              \
    } while (false)

// A path the code under test must never take.
#define FUZZ_FAIL(what) ::fuzzing::checkFailed("unreachable", what, __FILE__, __LINE__)

#endif
