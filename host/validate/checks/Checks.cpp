// Every check of the validator, group by group, in the order they run and are listed.
#include "validate/checks/Checks.h"

namespace modhost::validate {

std::vector<Check> registeredChecks() {
    std::vector<Check> all;
    for (auto group : {libraryChecks, recordChecks, pinChecks, lifecycleChecks, dispatchChecks, userInterfaceChecks,
                       audioChecks, arithmeticChecks, audioComparisonChecks}) {
        const std::vector<Check> checks = group();
        all.insert(all.end(), checks.begin(), checks.end());
    }
    return all;
}

} // namespace modhost::validate
