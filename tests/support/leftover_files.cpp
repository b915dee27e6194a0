/*
 * Scans one folder, not its subfolders, for names that begin like temporary files.
 */
#include "leftover_files.h"

#include <filesystem>
#include <system_error>

namespace testing_support {

std::vector<std::string> temporaryFilesOf(const std::string &output) {
    const std::filesystem::path path(output);
    const std::string prefix = path.filename().string() + ".partial";
    std::filesystem::path folder = path.parent_path();
    // A bare name such as "a.txt" has no parent path; its folder is the current one.
    if (folder.empty()) {
        folder = ".";
    }
    std::vector<std::string> found;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 matches only at the start of the name.
        if (name.rfind(prefix, 0) == 0 || name.rfind(".modhost-partial-", 0) == 0) {
            found.push_back(name);
        }
    }
    return found;
}

} // namespace testing_support
