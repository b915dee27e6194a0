// FileIdentity: which file a path names, so that two paths (a link, another spelling, a hard
// link) can be told to be the same file before one of them is opened for writing.
#ifndef MODHOST_FILEIDENTITY_H
#define MODHOST_FILEIDENTITY_H

#include <cstdint>
#include <optional>
#include <string>

namespace modhost {

struct FileIdentity {
    uint64_t device = 0; // the file system (volume serial number on Windows)
    uint64_t file = 0;   // the file within it (inode, or Windows' file index)
    bool operator==(const FileIdentity &other) const { return device == other.device && file == other.file; }
};

// The identity of an existing file, or nothing when the path names none (or cannot be examined).
std::optional<FileIdentity> identifyFile(const std::string &path);
// The identity of the file standard input reads from, when it is a file.
std::optional<FileIdentity> identifyStandardInput();

} // namespace modhost

#endif
