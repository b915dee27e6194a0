// What the two platform halves of ChildProcess (ChildProcessPosix.cpp, ChildProcessWindows.cpp)
// share. Not part of the host library's interface.
#ifndef MODHOST_CHILDPROCESSSUPPORT_H
#define MODHOST_CHILDPROCESSSUPPORT_H

#include <cstddef>
#include <string>

namespace modhost::childprocess {

// Seconds on the steady clock, for start times and time limits.
double now();
// At most `limit` bytes from the start of the file at `path`, or from its end if `keep_end`;
// empty when it cannot be read.
std::string readBack(const std::string &path, std::size_t limit, bool keep_end);

} // namespace modhost::childprocess

#endif
