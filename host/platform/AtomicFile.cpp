#include "platform/AtomicFile.h"

#include <cerrno>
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

#if defined(_WIN32)
// Paths are the narrow ones the C runtime opens, in the process's code page.
std::wstring wide(const std::string &path) {
    const int n = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), out.data(), n);
    }
    return out;
}
#endif

bool replace(const std::string &from, const std::string &to, std::string &problem) {
#if defined(_WIN32)
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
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

} // namespace

bool writeFileAtomically(const std::string &path, const std::string &bytes, std::string &problem) {
    const std::string temporary = path + ".partial-" + std::to_string(processId());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            problem = "cannot create '" + temporary + "'";
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            problem = "cannot write '" + temporary + "'";
            return false;
        }
    }
    std::string reason;
    if (!replace(temporary, path, reason)) {
        std::remove(temporary.c_str());
        problem = "cannot rename '" + temporary + "' to '" + path + "': " + reason;
        return false;
    }
    return true;
}

} // namespace modhost
