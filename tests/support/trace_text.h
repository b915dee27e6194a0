// Short texts for recorded calls, so a test compares a whole call sequence and a failure shows it.
//   "dm 6 i=1 p"   a dispatcher call (audio "dm", user interface "gdm")
//   "cb 7 i=3"     a callback to the host; fields that are 0 are left out, "p" = non-null pointer
//   "proc", "event 21"
#ifndef TESTS_SUPPORT_TRACE_TEXT_H
#define TESTS_SUPPORT_TRACE_TEXT_H

#include "trace/CallTrace.h"

#include <string>
#include <vector>

namespace testing_support {

std::string describe(const modhost::CallRecord &record);
// Every call, or only those of one kind.
std::vector<std::string> calls(const modhost::CallTrace &trace);
std::vector<std::string> callbacks(const modhost::CallTrace &trace);
// Escapes a text for a death-test pattern, the same way for POSIX and GoogleTest's simple regex.
std::string literal(const std::string &text);
// The contract failure message as the process prints it.
std::string contractMessage(const std::string &condition, const std::string &source, unsigned line);

} // namespace testing_support

#endif
