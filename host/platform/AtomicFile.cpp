/*
 * Replaces a file whole or, where the path names a device or pipe, writes straight into it.
 * writeFileAtomically() asks writtenInPlace() which way to take; on the temporary-file way,
 * commit() runs only after the whole write has succeeded.
 */
#include "platform/AtomicFile.h"

#include "platform/Paths.h"
#include "platform/TemporaryFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace modhost {

namespace {

// The system's reason for the last failed call, or a plain note where it left none.
std::string lastReason() {
    const int error = errno;
    return error != 0 ? std::strerror(error) : "the system gave no reason";
}

} // namespace

bool writtenInPlace(const std::string &path) {
    std::error_code error;
    // Links are followed, so a link to a device counts as the device. A path that does not exist
    // yet answers false.
    const std::filesystem::file_status status = std::filesystem::status(filePath(path), error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

bool writeFileAtomically(const std::string &path, const std::string &bytes, std::string &problem) {
    if (writtenInPlace(path)) {
        // Cleared so that lastReason() cannot report an older failure.
        errno = 0;
        std::ofstream out(filePath(path), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Tested after close(), which flushes: a full device may show its error only there.
        if (!out) {
            problem = lastReason();
            return false;
        }
        return true;
    }
    std::unique_ptr<TemporaryFile> temporary = TemporaryFile::createFor(path, problem);
    if (!temporary) {
        return false;
    }
    return temporary->write(bytes.data(), bytes.size(), problem) && temporary->commit(problem);
    return true;
}

} // namespace modhost
