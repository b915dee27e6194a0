/*
 * Lays out an argument list as main receives it and runs modhost's entry function on string
 * streams.
 */
#include "modhost_in_process.h"

#include "cli/ModhostCli.h"

#include <sstream>

namespace testing_support {

ModhostOutcome runModhost(std::vector<std::string> args, const std::string &input, std::ostream *out_stream) {
    args.insert(args.begin(), "modhost");
    std::vector<const char *> argv;
    // These pointers borrow from `args`, so it must not change until modhostMain returns.
    for (const std::string &a : args) {
        argv.push_back(a.c_str());
    }
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = modhost::modhostMain(static_cast<int>(argv.size()), argv.data(), in,
                                            out_stream != nullptr ? *out_stream : out, err, false);
    return {status, out.str(), err.str()};
}

} // namespace testing_support
