/*
 * Builds output paths and moves whole files in binary mode, which keeps line ends unchanged.
 */
#include "test_files.h"

#include <fstream>
#include <sstream>

namespace testing_support {

std::string outputPath(const std::string &name) { return std::string(TEXTSTASH_TEST_OUTPUT) + "/" + name; }

std::string writeFile(const std::string &path, const std::string &bytes) {
    // The temporary stream closes at the end of this statement, so a reader afterwards finds the
    // bytes written.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string writeOutputFile(const std::string &name, const std::string &bytes) {
    return writeFile(outputPath(name), bytes);
}

std::string readFile(const std::string &path) {
    std::ostringstream whole;
    whole << std::ifstream(path, std::ios::binary).rdbuf();
    return whole.str();
}

} // namespace testing_support
