// The registry behind allChecks() and findCheck(): the list gathered in checks/, made once.
#include "validate/checks/Checks.h"
#include "harness/Check.h"

namespace modhost::validate {

const std::vector<Check> &allChecks() {
    static const std::vector<Check> checks = registeredChecks();
    return checks;
}

const Check *findCheck(const std::string &name) {
    for (const Check &check : allChecks()) {
        if (name == check.name) {
            return &check;
        }
    }
    return nullptr;
}

} // namespace modhost::validate
