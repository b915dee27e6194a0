#include "se_contract.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <assert.h>
#endif

namespace se {

void ContractFailed(const char *condition, const char *source, unsigned line) noexcept {
#if defined(_WIN32)
    // The C runtime prints the message and ends the process (status 3).
    _assert(condition, source, line);
#else
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %u\n", condition, source, line);
    std::fflush(stderr);
#endif
    std::abort();
}

} // namespace se
