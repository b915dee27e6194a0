// AtomicFile: a file replaced whole. The bytes go to a temporary file beside it, which is then
// renamed over it, so that a reader (or a process that ends half-way) finds the old file, the new
// one or none, never a cut one.
#ifndef MODHOST_ATOMICFILE_H
#define MODHOST_ATOMICFILE_H

#include <string>

namespace modhost {

// Writes `bytes` as the whole of `path`. Answers false, with the reason in `problem`, when it
// cannot; the file at `path` is then as it was, and no temporary file is left.
bool writeFileAtomically(const std::string &path, const std::string &bytes, std::string &problem);

// Whether `path` names something other than a regular file (a device such as /dev/stdout or
// /dev/full, a pipe). Such an output is written in place: renaming a file over it would replace
// the device or pipe with a file.
bool writtenInPlace(const std::string &path);

} // namespace modhost

#endif
