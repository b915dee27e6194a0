// Temporary files that an output leaves beside it: what a write that failed, was abandoned or was
// interrupted must not leave behind.
#ifndef TESTS_SUPPORT_LEFTOVER_FILES_H
#define TESTS_SUPPORT_LEFTOVER_FILES_H

#include <string>
#include <vector>

namespace testing_support {

// The names in the folder of `output` that are its temporary files ("OUT.partial-...", or the
// short ".modhost-partial-..." of a long name).
std::vector<std::string> temporaryFilesOf(const std::string &output);

} // namespace testing_support

#endif
