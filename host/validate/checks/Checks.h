// The validator's checks, one file per group, and the registry that lists them all in running order.
#ifndef MODHOST_VALIDATE_CHECKS_CHECKS_H
#define MODHOST_VALIDATE_CHECKS_CHECKS_H

#include "harness/Check.h"

#include <string>
#include <vector>

namespace modhost::validate {

// A check's vocabulary is the harness's (what validate and fuzz share); validate speaks it unqualified.
using harness::Check;
using harness::CheckContext;
using harness::Outcome;
using harness::Status;

// Every check, in the order they run and are listed.
const std::vector<Check> &allChecks();
// The check called `name`, or null.
const Check *findCheck(const std::string &name);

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
