#include "cli/CommandLine.h"

#include "cli/OptionChecks.h"

namespace modhost {

CLI::Option *libraryArgument(CLI::App &command, std::string &library) {
    return command.add_option("LIB", library, "the module library")->required()->check(notEmpty());
}

CLI::Option *moduleOption(CLI::App &command, std::string &text, const CLI::Validator &check) {
    return command.add_option("--module", text, "index of the module in the library (default 0)")->check(check);
}

} // namespace modhost
