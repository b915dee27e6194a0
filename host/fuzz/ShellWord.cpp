#include "fuzz/ShellWord.h"

#include <cstring>

namespace modhost::fuzz {

std::string shellWord(const std::string &text) {
    // On Windows a backslash separates folders and stays as it is.
#if defined(_WIN32)
    const char *punctuation = "_./:@%+=,-\\";
#else
    const char *punctuation = "_./:@%+=,-";
#endif
    const auto plain = [punctuation](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::strchr(punctuation, c) != nullptr;
    };
    bool quoted = text.empty();
    for (char c : text) {
        quoted = quoted || c == '\0' || !plain(c);
    }
    if (!quoted) {
        return text;
    }
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    out.push_back('\'');
    return out;
}

std::string joinPath(const std::string &folder, const std::string &name) {
    if (folder.empty()) {
        return name;
    }
#if defined(_WIN32)
    const char last = folder.back();
    if (last == '/' || last == '\\') {
        return folder + name;
    }
    const bool backslashes = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
    return folder + (backslashes ? '\\' : '/') + name;
#else
    return folder.back() == '/' ? folder + name : folder + '/' + name; // a backslash is part of a name here
#endif
}

} // namespace modhost::fuzz
