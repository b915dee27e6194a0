/*
 * Holds the parts of running a child that do not depend on how it is started: the clock, reading
 * captured output back, wording a result, and the loop that starts a child and waits for its end.
 */
#include "platform/ChildProcess.h"

#include "platform/ChildProcessSupport.h"
#include "platform/Paths.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace modhost {

namespace childprocess {

// Seconds on a clock that does not jump when the system time is set, so only differences between
// two calls mean anything.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// With keep_end, a file of 5000 bytes and a limit of 1000 is read from offset 4000; one shorter
// than the limit is read from its start. A file that cannot be opened gives an empty string.
std::string readBack(const std::string &path, std::size_t limit, bool keep_end) {
    std::ifstream in(filePath(path), std::ios::binary);
    std::string out;
    if (keep_end && in.seekg(0, std::ios::end)) {
        const std::streamoff size = in.tellg();
        const auto limit_off = static_cast<std::streamoff>(std::min<std::size_t>(limit, PTRDIFF_MAX));
        in.seekg(size > limit_off ? size - limit_off : 0, std::ios::beg);
    }
    char buffer[65536];
    while (in && out.size() < limit) {
        in.read(buffer, static_cast<std::streamsize>(std::min(sizeof buffer, limit - out.size())));
        out.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return out;
}

} // namespace childprocess

std::string ChildResult::describe() const {
    char text[160];
    switch (ending) {
    case Ending::Exited: std::snprintf(text, sizeof text, "exit status %d", exit_code); break;
    case Ending::Signalled:
#if defined(_WIN32)
        std::snprintf(text, sizeof text, "signal %d", signal);
#else
        std::snprintf(text, sizeof text, "signal %d (%s)", signal, strsignal(signal));
#endif
        break;
    case Ending::TimedOut: std::snprintf(text, sizeof text, "timed out after %.3g s", seconds); break;
    case Ending::NotStarted: return "not started: " + problem;
    }
    return text;
}

ChildResult runChild(const std::string &program, ChildOptions options) {
    ChildProcess child(program, std::move(options));
    if (!child.start()) {
        return child.result();
    }
    // Each pass waits up to a second; the child's own time limit, applied inside wait(), ends the
    // loop for one that hangs. With a limit of 0 it lasts as long as the child does.
    while (!child.wait(1000)) {
    }
    return child.result();
}

} // namespace modhost
