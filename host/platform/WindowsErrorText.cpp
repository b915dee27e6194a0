/*
 * Turns a Windows error code into one line, the number followed by the system's message.
 */
#include "platform/WindowsErrorText.h"

#if defined(_WIN32)
#include <windows.h>

namespace modhost {

std::string windowsErrorText(unsigned long code) {
    char *text = nullptr;
    // With ALLOCATE_BUFFER the call stores a buffer's address in text, hence the cast; LocalFree
    // must release it after the copy.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = text != nullptr ? text : "";
    if (text != nullptr) {
        LocalFree(text);
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

} // namespace modhost

#endif
