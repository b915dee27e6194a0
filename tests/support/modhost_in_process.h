// modhost's command line run inside the test's own process, as a person would type it: what it
// printed and its exit status.
#ifndef TESTS_SUPPORT_MODHOST_IN_PROCESS_H
#define TESTS_SUPPORT_MODHOST_IN_PROCESS_H

#include <string>
#include <vector>

namespace testing_support {

struct ModhostOutcome {
    int status;
    std::string out, err;
};

// `args` without the program's name; `input` is what it reads on standard input.
ModhostOutcome runModhost(std::vector<std::string> args, const std::string &input = "");

} // namespace testing_support

#endif
