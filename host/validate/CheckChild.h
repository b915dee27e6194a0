// The child's side of a check: `modhost __check LIB NAME --module N --seed S` runs the one check
// and prints its result line (ResultLine.h) on standard output. Whatever the module does to the
// process after that (a crash, an abort, a hang) is the runner's to see.
#ifndef MODHOST_VALIDATE_CHECKCHILD_H
#define MODHOST_VALIDATE_CHECKCHILD_H

#include "validate/checks/Checks.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace modhost::validate {

// Runs a check. A LoadError out of it is the library's (it loaded before the checks ran) and fails
// the check; any other exception is modhost's own failure, not a rule the module broke: it becomes
// a failed outcome whose details begin "modhost failed: ".
Outcome runGuarded(const Check &check, const CheckContext &context);

// Runs the check called `name` from `checks` and writes its result line on `out`; `checked` (if
// any) is called between the two. Answers the exit status: 0 once the line is written, 2 (with a
// message on `err`) when no check has that name, 6 when `out` cannot be written.
int runCheckChild(const std::vector<Check> &checks, const std::string &name, const CheckContext &context,
                  std::ostream &out, std::ostream &err, const std::function<void()> &checked = {});

// Readies this process to be a check's child: on Windows a crash ends it with the exception's
// code (and a line on standard error) instead of a crash dialog or a debugger. Nothing elsewhere.
void prepareCheckChildProcess();

} // namespace modhost::validate

#endif
