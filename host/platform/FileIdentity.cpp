/*
 * Finds the pair of numbers by which two paths to one file can be matched. The file system is
 * asked about the file a path leads to, so links and hard links give equal pairs. A failed query
 * gives nullopt rather than a zeroed pair, since two of those would compare equal.
 */
#include "platform/FileIdentity.h"
#include "platform/Paths.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace modhost {

#if defined(_WIN32)
namespace {
std::optional<FileIdentity> identifyHandle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    // The type is tested before the query: a console or pipe on standard input has no file
    // identity to compare.
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) {
        return std::nullopt;
    }
    FileIdentity id;
    id.device = info.dwVolumeSerialNumber;
    // The cast comes before the shift, since shifting a 32-bit value by 32 is undefined. High 1
    // and low 2 give 0x100000002.
    id.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return id;
}
} // namespace

std::optional<FileIdentity> identifyFile(const std::string &path) {
    // Opening for attributes only never changes the file; FILE_FLAG_BACKUP_SEMANTICS lets a
    // folder be examined too.
    HANDLE h = CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<FileIdentity> id = identifyHandle(h);
    CloseHandle(h);
    return id;
}

std::optional<FileIdentity> identifyStandardInput() { return identifyHandle(GetStdHandle(STD_INPUT_HANDLE)); }
#else
namespace {
FileIdentity fromStat(const struct stat &st) {
    FileIdentity id;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.file = static_cast<uint64_t>(st.st_ino);
    return id;
}
} // namespace

std::optional<FileIdentity> identifyFile(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return fromStat(st);
}

std::optional<FileIdentity> identifyStandardInput() {
    struct stat st;
    // Only a regular file counts here, whereas identifyFile also answers for folders and devices.
    if (fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return fromStat(st);
}
#endif

} // namespace modhost
