// Files a test writes for the code it tests, and reads back: in the tests' output folder of the
// build, or at a path of the test's own.
#ifndef TESTS_SUPPORT_TEST_FILES_H
#define TESTS_SUPPORT_TEST_FILES_H

#include <string>

namespace testing_support {

// NAME in the tests' output folder.
std::string outputPath(const std::string &name);
// The file at `path` made to hold exactly `bytes`; returns `path`.
std::string writeFile(const std::string &path, const std::string &bytes);
// The file NAME in the tests' output folder made to hold exactly `bytes`; returns its path.
std::string writeOutputFile(const std::string &name, const std::string &bytes);
// Every byte of the file at `path` ("" when it cannot be read).
std::string readFile(const std::string &path);

} // namespace testing_support

#endif
