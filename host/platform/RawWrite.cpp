/*
 * Hands a text to a descriptor by direct system writes, looping because one write may take only
 * part of it.
 */
#include "platform/RawWrite.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace modhost {

void writeRaw(int descriptor, const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
#if defined(_WIN32)
        const int n = _write(descriptor, text.data() + done, static_cast<unsigned>(text.size() - done));
#else
        const auto n = ::write(descriptor, text.data() + done, text.size() - done);
#endif
        // Zero also ends the loop, which could otherwise spin for ever.
        if (n <= 0) {
            return; // nothing more can be said there
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace modhost
