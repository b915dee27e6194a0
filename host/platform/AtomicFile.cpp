#include "platform/AtomicFile.h"

#include "platform/Paths.h"

#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fstream>

#if defined(_WIN32)
#include "platform/WindowsErrorText.h"
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace modhost {

namespace {

int processId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

bool replace(const std::string &from, const std::string &to, std::string &problem) {
#if defined(_WIN32)
    if (MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        problem = windowsErrorText(GetLastError());
        return false;
    }
#else
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        problem = std::strerror(errno);
        return false;
    }
#endif
    return true;
}

// The system's reason for the last failed call, or a plain note where it left none.
std::string lastReason() {
    const int error = errno;
    return error != 0 ? std::strerror(error) : "the system gave no reason";
}

void removeFile(const std::string &path) {
    std::error_code ignored;
    std::filesystem::remove(filePath(path), ignored);
}

} // namespace

bool writtenInPlace(const std::string &path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(filePath(path), error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

bool writeFileAtomically(const std::string &path, const std::string &bytes, std::string &problem) {
    if (writtenInPlace(path)) {
        errno = 0;
        std::ofstream out(filePath(path), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            problem = lastReason();
            return false;
        }
        return true;
    }
    const std::string temporary = path + ".partial-" + std::to_string(processId());
    {
        errno = 0;
        std::ofstream out(filePath(temporary), std::ios::binary | std::ios::trunc);
        if (!out) {
            problem = lastReason();
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            problem = lastReason();
            removeFile(temporary);
            return false;
        }
    }
    if (!replace(temporary, path, problem)) {
        removeFile(temporary);
        return false;
    }
    return true;
}

} // namespace modhost
