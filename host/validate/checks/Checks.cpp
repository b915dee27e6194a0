// The validator's registry: every check, group by group, in the order they run and are listed.
#include "validate/checks/Checks.h"

namespace modhost::validate {

namespace {

std::vector<Check> gatherChecks() {
    std::vector<Check> all;
    for (auto group : {libraryChecks, recordChecks, pinChecks, lifecycleChecks, dispatchChecks, userInterfaceChecks,
                       audioChecks, arithmeticChecks, audioComparisonChecks}) {
        const std::vector<Check> checks = group();
        all.insert(all.end(), checks.begin(), checks.end());
    }
    return all;
}

} // namespace

const std::vector<Check> &allChecks() {
    static const std::vector<Check> checks = gatherChecks();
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
