// Memcheck: a child of modhost run under valgrind's memcheck, so that a heap fault of a module
// built without sanitizers (a write one byte past a buffer, a read of freed memory) shows every
// time, where the C library's own heap checks see it only now and then.
#ifndef MODHOST_MEMCHECK_H
#define MODHOST_MEMCHECK_H

#include <string>
#include <vector>

namespace modhost {

// The exit status of a child in which memcheck found a memory error.
constexpr int kMemcheckErrorStatus = 10;

// Why children cannot run under memcheck here (Windows, a build with AddressSanitizer, no
// valgrind on PATH), or "" when they can.
std::string memcheckProblem();

// Makes `program arguments...` run under memcheck: the program becomes valgrind, the old one and
// its arguments follow valgrind's own options.
void underMemcheck(std::string &program, std::vector<std::string> &arguments);

// The first error memcheck reported in `standard_error` ("Invalid write of size 1"), or "".
std::string memcheckError(const std::string &standard_error);

// The whole report of that first error, from its first line to the blank line that ends it (the
// stack of the access and of the block it hit), at most `limit` bytes; "" when there is none.
std::string memcheckFirstReport(const std::string &standard_error, std::size_t limit = 8192);

} // namespace modhost

#endif
