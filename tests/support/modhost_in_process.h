// modhost's command line run inside the test's own process, as a person would type it: what it
// printed and its exit status.
#ifndef TESTS_SUPPORT_MODHOST_IN_PROCESS_H
#define TESTS_SUPPORT_MODHOST_IN_PROCESS_H

#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

struct ModhostOutcome {
    int status;
    std::string out, err;
};

// `args` without the program's name; `input` is what it reads on standard input. With `out_stream`
// its standard output goes there instead (and `out` stays empty).
ModhostOutcome runModhost(std::vector<std::string> args, const std::string &input = "",
                          std::ostream *out_stream = nullptr);

} // namespace testing_support

#endif
