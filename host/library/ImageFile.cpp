/*
 * Opens a file, finds out whether it is a regular one and how long it is, and reads byte ranges
 * from it, with one implementation for Windows and one for POSIX systems. Both put the reason for
 * a failed open or read into m_error as text, so callers look at error() before the first read().
 * The macro below has to stand ahead of the first system header to take effect.
 */
#if !defined(_WIN32)
// 64-bit file offsets on 32-bit Linux too; no offset type leaves this file.
#define _FILE_OFFSET_BITS 64
#endif

#include "library/ImageFile.h"
#include "platform/Paths.h"

#include "platform/WindowsErrorText.h"

#include <cstring>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace modhost {

#if defined(_WIN32)
ImageFile::ImageFile(const std::string &path) {
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it can be named as one.
    m_handle = CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE) {
        // Saved at once, because the attribute query below can overwrite the thread's last error.
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(widePath(path).c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        m_error = folder ? "it is a folder" : windowsErrorText(code);
        return;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(m_handle, &info)) {
        m_error = windowsErrorText(GetLastError());
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        m_error = "it is a folder";
    } else if (GetFileType(m_handle) != FILE_TYPE_DISK) {
        m_error = "it is not a regular file";
    } else {
        // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32;
        // high 1 and low 5 make 4294967301 bytes.
        m_size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }
}

ImageFile::~ImageFile() {
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
    }
}

bool ImageFile::read(uint64_t offset, unsigned char *out, std::size_t length) {
    while (length > 0) {
        // The offset travels in the OVERLAPPED record; the handle is synchronous, so ReadFile
        // returns once the bytes are there.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        // ReadFile takes a 32-bit count, so each round asks for at most 256 MiB; 600 MiB goes as
        // 256, 256 and 88 when each request is filled.
        const DWORD want = length > 0x10000000u ? 0x10000000u : static_cast<DWORD>(length);
        DWORD got = 0;
        if (!ReadFile(m_handle, out, want, &got, &at)) {
            m_error = windowsErrorText(GetLastError());
            return false;
        }
        if (got == 0) {
            m_error = "it ended while being read";
            return false;
        }
        out += got;
        offset += got;
        length -= got;
    }
    return true;
}
#else
ImageFile::ImageFile(const std::string &path) {
    // O_NONBLOCK: opening a pipe by mistake must not wait for a writer; on a regular file it
    // changes nothing.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = std::generic_category().message(errno);
        return;
    }
    struct stat st;
    if (fstat(m_fd, &st) != 0) {
        m_error = std::generic_category().message(errno);
    } else if (S_ISDIR(st.st_mode)) {
        m_error = "it is a folder";
    } else if (!S_ISREG(st.st_mode)) {
        m_error = "it is not a regular file";
    } else {
        m_size = static_cast<uint64_t>(st.st_size);
    }
}

ImageFile::~ImageFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool ImageFile::read(uint64_t offset, unsigned char *out, std::size_t length) {
    while (length > 0) {
        // pread may return fewer bytes than asked, hence the loop: 40 of 64 leaves 24 to read at
        // offset + 40. A length of 0 succeeds without a call.
        const ssize_t got = ::pread(m_fd, out, length, static_cast<off_t>(offset));
        // A signal interrupted the call before any byte came, so the same range is asked for
        // again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            m_error = std::generic_category().message(errno);
            return false;
        }
        // 0 means the end of the file; without this exit the loop would repeat the same request
        // for ever. Bytes read before it are already in `out`.
        if (got == 0) {
            m_error = "it ended while being read";
            return false;
        }
        out += got;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<std::size_t>(got);
    }
    return true;
}
#endif

} // namespace modhost
