// The validator's checks, one file per group; registeredChecks() lists them all in running order.
#ifndef MODHOST_VALIDATE_CHECKS_CHECKS_H
#define MODHOST_VALIDATE_CHECKS_CHECKS_H

#include "harness/Check.h"

#include <vector>

namespace modhost::validate {

std::vector<Check> registeredChecks();

std::vector<Check> libraryChecks();
std::vector<Check> recordChecks();
std::vector<Check> pinChecks();
std::vector<Check> lifecycleChecks();
std::vector<Check> dispatchChecks();
std::vector<Check> userInterfaceChecks();
std::vector<Check> audioChecks();
std::vector<Check> arithmeticChecks();
std::vector<Check> audioComparisonChecks();

} // namespace modhost::validate

#endif
