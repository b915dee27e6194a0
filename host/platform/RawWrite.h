// RawWrite: text written straight to a file descriptor (1 standard output, 2 standard error), past
// the C library's streams: for a watchdog's thread, while the module's thread, hung in a call, may
// hold the lock of those streams.
#ifndef MODHOST_PLATFORM_RAWWRITE_H
#define MODHOST_PLATFORM_RAWWRITE_H

#include <string>

namespace modhost {

void writeRaw(int descriptor, const std::string &text);

} // namespace modhost

#endif
