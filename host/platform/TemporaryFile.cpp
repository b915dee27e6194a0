/*
 * Writes an output under a temporary name in its own folder and renames it over the target once
 * complete, so that a failure leaves an older file as it was. createFor finds a free name and
 * lists it in a global table; write fills the file, and commit or abandon ends it, the destructor
 * abandoning what was not committed. removeTemporaryFiles walks the same table to delete what is
 * still listed when the process is interrupted. The atomic state of a slot decides which side may
 * use its name.
 */
#include "platform/TemporaryFile.h"

#include "platform/Paths.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include "platform/WindowsErrorText.h"
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace modhost {

namespace {

#if defined(_WIN32)
using NameChar = wchar_t;
#else
using NameChar = char;
#endif

// The temporary files alive, by the names the system removes them by: plain slots that a signal
// handler reads without locks or allocation. A slot's state says who has it: free, being filled,
// listed, being removed by the handler, removed by it.
enum SlotState : int { kFree, kFilling, kListed, kRemoving, kRemoved };
// The owner takes a slot from kFree through kFilling to kListed, and back through kFilling to
// kFree. The handler takes it from kListed through kRemoving to kRemoved. Whoever made the last
// exchange has the name to itself.
struct Slot {
    std::atomic<int> state{kFree};
    NameChar *name = nullptr;
};
constexpr int kSlots = 64;
Slot g_slots[kSlots];

int listName(const std::string &path) {
#if defined(_WIN32)
    const std::wstring name = widePath(path);
#else
    const std::string &name = path;
#endif
    for (int k = 0; k < kSlots; ++k) {
        // Set anew for each slot, as a failed exchange overwrites it with the state it found.
        int expected = kFree;
        if (g_slots[k].state.compare_exchange_strong(expected, kFilling)) {
            g_slots[k].name = new NameChar[name.size() + 1];
            std::memcpy(g_slots[k].name, name.c_str(), (name.size() + 1) * sizeof(NameChar));
            // Stored last: the handler takes listed slots only, so it cannot meet a half-copied
            // name.
            g_slots[k].state.store(kListed);
            return k;
        }
    }
    return -1; // more alive than the slots: this one is removed by its owner alone
}

void unlistName(int k) {
    if (k < 0) {
        return;
    }
    Slot &slot = g_slots[k];
    int expected = kListed;
    // Leaving kListed first keeps the handler away while the name is freed.
    if (!slot.state.compare_exchange_strong(expected, kFilling)) {
        // Where the handler has finished with the file, the name can still be freed and the slot
        // used again.
        expected = kRemoved;
        if (!slot.state.compare_exchange_strong(expected, kFilling)) {
            return; // the handler is removing it as the process ends: its name stays
        }
    }
    delete[] slot.name;
    slot.name = nullptr;
    slot.state.store(kFree);
}

void removeName(const NameChar *name) {
#if defined(_WIN32)
    DeleteFileW(name);
#else
    unlink(name);
#endif
}

int processId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

bool isSeparator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// Exists and TooLong let createFor try another name; Failed ends the search and is the one that
// sets the problem text.
enum class Made { Yes, Exists, TooLong, Failed };

#if defined(_WIN32)
// The reason as the C runtime words it where it has the same reason (so a message reads the same
// on every target), else Windows' own words.
std::string windowsReason(DWORD error) {
    int code = 0;
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: code = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: code = EACCES; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: code = ENOSPC; break;
    case ERROR_INVALID_NAME: code = EINVAL; break;
    default: return windowsErrorText(error);
    }
    return std::strerror(code);
}
#endif

// Makes `path` new and opens it; never opens an existing file or follows a link.
Made makeNew(const std::string &path, int &descriptor, std::string &problem) {
#if defined(_WIN32)
    // Shared for deletion, so that an interruption can remove the file while it is open.
    HANDLE handle =
        CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return Made::Exists;
        }
        if (error == ERROR_FILENAME_EXCED_RANGE) {
            return Made::TooLong;
        }
        problem = windowsReason(error);
        return Made::Failed;
    }
    // On success the descriptor owns the handle, and closing it closes both. Binary mode keeps the
    // runtime from turning line feeds into carriage return pairs.
    descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    // The file exists by now, so the handle and the file are both undone here.
    if (descriptor < 0) {
        CloseHandle(handle);
        DeleteFileW(widePath(path).c_str());
        problem = "the C runtime has no descriptor left";
        return Made::Failed;
    }
#else
    // O_EXCL makes the check and the creation one step, so two processes cannot both get the name.
    // O_CLOEXEC keeps the descriptor from programs started later, and the umask narrows the mode
    // 0666.
    descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        if (errno == EEXIST) {
            return Made::Exists;
        }
        if (errno == ENAMETOOLONG) {
            return Made::TooLong;
        }
        problem = std::strerror(errno);
        return Made::Failed;
    }
#endif
    return Made::Yes;
}

bool renameOver(const std::string &from, const std::string &to, std::string &problem) {
#if defined(_WIN32)
    // Without the replace flag the move would fail on an existing target, which rename elsewhere
    // replaces.
    if (MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
        0) {
        problem = windowsReason(GetLastError());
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

} // namespace

std::unique_ptr<TemporaryFile> TemporaryFile::createFor(const std::string &output, std::string &problem) {
    // OUT.partial-PID-N; where that name is too long for the folder, a short one in the same folder.
    std::size_t cut = output.size();
    // Stops just after the last separator: "out/a.wav" gives the folder "out/", and "a.wav" an
    // empty one, meaning the current folder.
    while (cut > 0 && !isSeparator(output[cut - 1])) {
        --cut;
    }
    const std::string folder = output.substr(0, cut);
    const std::string tag = std::to_string(processId()) + "-";
    bool short_name = false;
    // The process id keeps processes apart and n the files within one. For "out/a.wav" and process
    // 123 the first name is "out/a.wav.partial-123-0", the short one "out/.modhost-partial-123-0".
    for (int n = 0; n < 10000; ++n) {
        const std::string path = short_name ? folder + ".modhost-partial-" + tag + std::to_string(n)
                                            : output + ".partial-" + tag + std::to_string(n);
        int descriptor = -1;
        std::string reason;
        switch (makeNew(path, descriptor, reason)) {
        case Made::Yes:
            return std::unique_ptr<TemporaryFile>(new TemporaryFile(output, path, descriptor, listName(path)));
        case Made::Exists: continue; // someone's file or link: never touched, another name is taken
        case Made::TooLong:
            if (!short_name) {
                short_name = true;
                // The loop's increment brings this back to 0, so the short names start from the
                // first.
                n = -1;
                continue;
            }
            // Even the short name did not fit, so this ends as a failure.
            reason = "the name is too long";
            [[fallthrough]];
        case Made::Failed: problem = reason; return nullptr;
        }
    }
    problem = "no free name for a temporary file beside it";
    return nullptr;
}

TemporaryFile::TemporaryFile(std::string output, std::string path, int descriptor, int slot)
    : m_output(std::move(output)), m_path(std::move(path)), m_descriptor(descriptor), m_slot(slot) {}

TemporaryFile::~TemporaryFile() { abandon(); }

// Loops until the whole block is out. After a failure part of it may be in the file, which is then
// fit only to be abandoned.
bool TemporaryFile::write(const void *bytes, std::size_t size, std::string &problem) {
    const char *at = static_cast<const char *>(bytes);
    while (size > 0) {
        // _write takes an unsigned int and returns an int, so a block goes in pieces of at most 1
        // GiB: 3 GiB takes at least three calls.
        const unsigned int chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned int>(size);
#if defined(_WIN32)
        const int n = _write(m_descriptor, at, chunk);
#else
        const ssize_t n = ::write(m_descriptor, at, chunk);
#endif
        // A signal came before a byte was written; the same piece is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            problem = n < 0 ? std::strerror(errno) : "nothing was written";
            return false;
        }
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool TemporaryFile::close(std::string &problem) {
    if (m_descriptor < 0) {
        return true;
    }
#if defined(_WIN32)
    const int closed = _close(m_descriptor);
#else
    const int closed = ::close(m_descriptor);
#endif
    // Forgotten even if closing failed, since the number may soon belong to another file and must
    // not be closed twice.
    m_descriptor = -1;
    // Some file systems report a failed write only at close, so this result counts as much as that
    // of write.
    if (closed != 0) {
        problem = std::strerror(errno);
        return false;
    }
    return true;
}

// The file is closed before the rename, so that an error found at close still leaves the old
// output in place.
bool TemporaryFile::commit(std::string &problem) {
    if (!close(problem) || !renameOver(m_path, m_output, problem)) {
        abandon();
        return false;
    }
    // The temporary name no longer exists after the rename. Clearing slot and path leaves the
    // destructor's abandon nothing to do.
    unlistName(m_slot);
    m_slot = -1;
    m_path.clear();
    return true;
}

// May be repeated: a descriptor or slot of -1 and an empty path each turn their step into nothing.
void TemporaryFile::abandon() {
    std::string ignored;
    close(ignored);
    unlistName(m_slot);
    m_slot = -1;
    if (!m_path.empty()) {
#if defined(_WIN32)
        removeName(widePath(m_path).c_str());
#else
        removeName(m_path.c_str());
#endif
        m_path.clear();
    }
}

// Finds out ahead of the work whether the output can be made, and returns an empty string if so.
// The error code keeps a missing file from throwing; it simply goes on to the trial below.
std::string outputProblem(const std::string &output) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(filePath(output), error);
    if (std::filesystem::is_directory(status)) {
        return "it is a folder";
    }
    // A device or a pipe is not replaced by a rename, so no trial file is made beside it.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return {};
    }
    std::string problem;
    // The trial file lives only as long as this condition; its destructor removes it at once.
    if (!TemporaryFile::createFor(output, problem)) {
        return problem;
    }
    return {};
}

// Takes listed slots only, by an exchange that also keeps a second call from removing the same
// file. The name's memory is not freed here, as a signal handler may not use the heap; unlistName
// does that if the owner still gets to run.
void removeTemporaryFiles() {
    for (Slot &slot : g_slots) {
        int expected = kListed;
        if (slot.state.compare_exchange_strong(expected, kRemoving)) {
            removeName(slot.name);
            slot.state.store(kRemoved);
        }
    }
}

} // namespace modhost
