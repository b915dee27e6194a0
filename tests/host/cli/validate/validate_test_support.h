// What the validator's own tests run: placeholder checks that pass, fail, crash, hang and more (a
// list of the tests' own, never modhost's), and the validate command line over them as modhost's
// would be. The test program starts itself as the checks' child (`<test> __check ...`).
#ifndef TEXTSTASH_TESTS_VALIDATE_TEST_SUPPORT_H
#define TEXTSTASH_TESTS_VALIDATE_TEST_SUPPORT_H

#include "harness/Check.h"
#include "platform/ChildProcess.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace validate_test {

// In running order:
//   test.rendezvous-a, test.rendezvous-b  pass only when both run at once (each waits for the other)
//   test.hangs            writes its process id to hangPidFile() and never returns
//   test.passes           passes
//   test.fails            fails with details and a trace tail
//   test.skips, test.warns
//   test.throws           throws std::runtime_error("placeholder trouble")
//   test.context          a warning whose details are "library=L module=M seed=S"
//   test.noisy            writes other lines and half a line to standard output, then passes
//   test.fakes-result     prints a result line of its own, then fails
//   test.aborts           writes "placeholder check: about to abort" on standard error, abort()s
//   test.segfaults        writes through a null pointer
//   test.exits-silently   std::exit(0) before any result
//   test.fails-at-exit    passes, but the process then ends with status 5 from an exit handler
const std::vector<modhost::harness::Check> &placeholderChecks();

std::string hangPidFile();
std::string rendezvousFile(char which);

// modhost's command line with only the validator's commands, over placeholderChecks().
int validateCli(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

struct CliRun {
    int status;
    std::string out, err;
};
// validateCli() with its output kept.
CliRun runValidate(const std::vector<std::string> &args);

std::string readFile(const std::string &path);
modhost::harness::Outcome outcome(modhost::harness::Status status, std::string details = {},
                                  std::vector<std::string> tail = {});
// A child that exited with `code` having written `out` and `err`.
modhost::ChildResult exited(int code, std::string out, std::string err = {});

} // namespace validate_test

#endif
