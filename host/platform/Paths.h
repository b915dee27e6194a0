// Paths: modhost holds every path as UTF-8, as it holds every text; these turn one into what the
// platform opens. On Linux a path is its bytes. On Windows the wide (UTF-16) functions are used
// throughout, so that a path outside the ANSI code page ("C:\módulos ñ 音\a.sem") opens as well
// as any other.
#ifndef MODHOST_PATHS_H
#define MODHOST_PATHS_H

#include <filesystem>
#include <string>
#include <vector>

namespace modhost {

// For the C++ streams and std::filesystem.
std::filesystem::path filePath(const std::string &utf8);
// A path std::filesystem made, as UTF-8.
std::string utf8Path(const std::filesystem::path &path);
// Opens a file for reading as a descriptor (binary on Windows); -1 with errno set when it cannot.
int openForReading(const std::string &utf8);
// The program's arguments as UTF-8: on Windows taken from the wide command line, since the
// narrow one has lost what the ANSI code page cannot hold.
std::vector<std::string> programArguments(int argc, const char *const *argv);

#if defined(_WIN32)
std::wstring widePath(const std::string &utf8);
std::string fromWide(const std::wstring &text);
#endif

} // namespace modhost

#endif
