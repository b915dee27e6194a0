/*
 * Carries paths and arguments between UTF-8 and what the platform's calls take. On Windows
 * widePath and fromWide do the conversion and the other functions go through them; elsewhere the
 * bytes pass unchanged.
 */
#include "platform/Paths.h"

#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace modhost {

#if defined(_WIN32)
std::wstring widePath(const std::string &utf8) {
    // The conversion call reports a length of zero as an error, so empty text is answered before
    // it.
    if (utf8.empty()) {
        return {};
    }
    // The first call only measures and the second fills. With the length given, no terminator is
    // counted, so n is exactly the string's size.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) {
        // Not UTF-8: bytes of the ANSI code page, as a program that passed them meant them.
        const int ansi = MultiByteToWideChar(CP_ACP, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        std::wstring out(static_cast<std::size_t>(ansi > 0 ? ansi : 0), L'\0');
        MultiByteToWideChar(CP_ACP, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), ansi);
        return out;
    }
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string fromWide(const std::wstring &text) {
    if (text.empty()) {
        return {};
    }
    // Measured in bytes, which can exceed the wide length: "ñ" is one wide unit but two bytes of
    // UTF-8.
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Built from wide text because a narrow string would be read in the ANSI code page.
std::filesystem::path filePath(const std::string &utf8) { return std::filesystem::path(widePath(utf8)); }

std::string utf8Path(const std::filesystem::path &path) { return fromWide(path.wstring()); }

// Without _O_BINARY the runtime would turn CR LF into LF and take a Ctrl-Z byte as the end.
int openForReading(const std::string &utf8) { return _wopen(widePath(utf8).c_str(), _O_RDONLY | _O_BINARY); }

std::vector<std::string> programArguments(int argc, const char *const *argv) {
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    if (wide == nullptr || count != argc) {
        // The C runtime read the line otherwise than the shell's rules do: keep its reading.
        out.assign(argv, argv + argc);
    } else {
        for (int i = 0; i < count; ++i) {
            out.push_back(fromWide(wide[i]));
        }
    }
    // The array is one block owned by the caller, freed only after fromWide has copied each
    // argument out.
    if (wide != nullptr) {
        LocalFree(wide);
    }
    return out;
}
#else
std::filesystem::path filePath(const std::string &utf8) { return std::filesystem::path(utf8); }

std::string utf8Path(const std::filesystem::path &path) { return path.string(); }

// O_CLOEXEC keeps the descriptor from leaking into programs started while it is open.
int openForReading(const std::string &utf8) { return open(utf8.c_str(), O_RDONLY | O_CLOEXEC); }

std::vector<std::string> programArguments(int argc, const char *const *argv) {
    return std::vector<std::string>(argv, argv + argc);
}
#endif

} // namespace modhost
