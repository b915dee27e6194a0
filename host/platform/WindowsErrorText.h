// The system's own words for a Windows error code, for modhost's messages.
#ifndef MODHOST_WINDOWSERRORTEXT_H
#define MODHOST_WINDOWSERRORTEXT_H

#include <string>

namespace modhost {

#if defined(_WIN32)
// "error 2: The system cannot find the file specified." (the code alone when the system has no text)
std::string windowsErrorText(unsigned long code);
#endif

} // namespace modhost

#endif
