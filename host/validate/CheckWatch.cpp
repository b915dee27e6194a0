#include "validate/CheckWatch.h"

#include "harness/ResultLine.h"
#include "platform/RawWrite.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace modhost::validate {

namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", s);
    return text;
}

} // namespace

CheckWatch::CheckWatch(double limit_seconds) : m_limit(limit_seconds) {
    if (m_limit <= 0) {
        return;
    }
    setCallWatch(&m_running);
    // Only once the thread is waiting does the check begin: what a thread's start allocates must
    // not fall among the module's calls, where every allocation of the process counts.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_thread = std::thread([this] { watch(); });
    m_wake.wait(lock, [this] { return m_waiting; });
}

CheckWatch::~CheckWatch() { stop(); }

// Once the watch holds the lock to end the process, this waits for that end: a check is either
// ended at its limit or reports its result, never both.
void CheckWatch::stop() {
    if (!m_thread.joinable()) {
        return;
    }
    setCallWatch(nullptr);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

// Looks a few times a second: a call is timed from the first look that finds it running, so the
// time told for it is never more than it ran.
void CheckWatch::watch() {
    const double start = now();
    const double look = m_limit < 2.0 ? m_limit / 4.0 : 0.5;
    unsigned long long seen = 0;
    double seen_at = start;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waiting = true;
    m_wake.notify_all();
    while (!m_done) {
        m_wake.wait_for(lock, std::chrono::duration<double>(look));
        if (m_done) {
            return;
        }
        const double t = now();
        const RunningCall::Look call = m_running.look();
        if (call.calls != seen) {
            seen = call.calls;
            seen_at = t;
        }
        if (t - start >= m_limit) {
            end(t - seen_at, call.in_call);
        }
    }
}

void CheckWatch::end(double call_seconds, bool in_call) {
    std::string line = "modhost: the check timed out after " + seconds(m_limit) + " s; ";
    if (in_call) {
        line += "the call into the module that had not returned (running for at least " + seconds(call_seconds) +
                " s): " + m_running.line() + "\n";
    } else {
        line += "no call into the module was running (the check's own work took the time)\n";
    }
    writeRaw(2, line);
#if defined(_WIN32)
    // Not ExitProcess: the module's thread may hold the loader's lock, or hang in a detach handler.
    TerminateProcess(GetCurrentProcess(), harness::kCheckTimedOutStatus);
#endif
    _exit(harness::kCheckTimedOutStatus);
}

} // namespace modhost::validate
