#include "fuzz/SessionsCommand.h"

#include "commands/ExitStatus.h"
#include "commands/RunCommand.h"
#include "platform/RawWrite.h"
#include "probes/HeapCheck.h"
#include "script/StreamLineSource.h"
#include "trace/CallTrace.h"
#include "trace/RunningCall.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace modhost {

namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Ends the process when a session runs past its limit or a call into the module has not returned
// after its own: a module that hangs cannot be stopped from inside, and the parent hears of the
// hang by the exit status (and of a call that hung by its name on standard error). The host's
// thread only notes each call's start and return; the watchdog's own looks a few times a second
// and times a call from the first look that finds it running, so it never ends one early.
class Watchdog {
  public:
    Watchdog(double session_seconds, double call_seconds, bool trace_shown)
        : m_session_seconds(session_seconds), m_call_seconds(call_seconds), m_trace_shown(trace_shown) {
        if (m_session_seconds > 0 || m_call_seconds > 0) {
            m_thread = std::thread([this] { watch(); });
        }
        if (m_call_seconds > 0) {
            setCallWatch(&m_running);
        }
    }
    ~Watchdog() {
        setCallWatch(nullptr);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    void sessionStarts() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_in_session = true;
            m_session_started = now();
        }
        m_wake.notify_all();
    }
    void sessionEnds() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_in_session = false;
    }

  private:
    static constexpr double kLookSeconds = 0.1;

    void watch() {
        std::unique_lock<std::mutex> lock(m_mutex);
        unsigned long long seen = 0;
        double seen_at = 0.0;
        while (!m_done) {
            if (!m_in_session) {
                m_wake.wait(lock);
                continue;
            }
            m_wake.wait_for(lock, std::chrono::duration<double>(kLookSeconds));
            const double t = now();
            if (m_done || !m_in_session) {
                continue;
            }
            const RunningCall::Look call = m_running.look();
            if (call.in_call && m_call_seconds > 0) {
                if (call.calls != seen) {
                    seen = call.calls;
                    seen_at = t;
                } else if (t - seen_at >= m_call_seconds) {
                    endForCall();
                }
            }
            if (m_session_seconds > 0 && t - m_session_started >= m_session_seconds) {
                end();
            }
        }
    }

    [[noreturn]] void endForCall() {
        const std::string line = m_running.line(); // as not returned
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", m_call_seconds);
        if (m_trace_shown) {
            writeRaw(1, line + "\n");
        }
        writeRaw(2, kCallHangMark + m_running.name() + kCallHangEnd + seconds + " s: " + line + "\n");
        end();
    }

    [[noreturn]] static void end() {
#if defined(_WIN32)
        TerminateProcess(GetCurrentProcess(), kSessionsTimedOutStatus);
#endif
        _exit(kSessionsTimedOutStatus);
    }

    double m_session_seconds, m_call_seconds;
    bool m_trace_shown;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_in_session = false, m_done = false;
    double m_session_started = 0.0;
    RunningCall m_running;
    std::thread m_thread;
};

// A session's status as `run` gives it (a session that leaves the heap broken is the module's
// crash); a failure of modhost's own that escapes it on a broken heap (memory it could not get)
// is the module's crash too.
int heldSession(const RunOptions &o, const std::string &script, std::ostream &trace, std::ostream &err) {
    std::istringstream input(script);
    try {
        return run(o, input, trace, err, nullptr);
    } catch (...) {
        if (heapsHoldTogether()) {
            throw;
        }
    }
    err << kHeapBrokenMessage << ": modhost failed on it\n";
    return kExitModuleCrash;
}

bool stopsTheChild(int status) {
    return status == kExitModuleCrash || status == kExitModuleAbort || status == kExitOutOfMemory ||
           status == kExitInternal;
}

} // namespace

int runSessions(const SessionsOptions &o, std::istream &in, std::ostream &out, std::ostream &err) {
    std::string problem;
    const std::unique_ptr<StreamLineSource> lines = openScript("-", in, problem);
    if (!lines) {
        err << "modhost: " << problem << '\n';
        return kExitUsage;
    }
    RunOptions run_options;
    run_options.library = o.library;
    run_options.script = "-";
    run_options.quiet = !o.trace;
    run_options.settings.module = o.module;
    const double call_seconds = o.timeout_seconds > 0 && o.call_timeout_seconds > o.timeout_seconds
                                    ? o.timeout_seconds
                                    : o.call_timeout_seconds;
    Watchdog watchdog(o.timeout_seconds, call_seconds, o.trace);
    std::string script, line;
    for (std::size_t index = 0;; ++index) {
        script.clear();
        LineSource::Status got;
        while ((got = lines->next(line)) == LineSource::Status::Line && line != kSessionSeparator) {
            script += line;
            script += '\n';
        }
        if (got != LineSource::Status::Line) {
            return got == LineSource::Status::End ? kExitOk : kExitUsage;
        }
        std::ostringstream dropped; // a session's trace is not kept unless shown
        watchdog.sessionStarts();
        const double started = now();
        const int status = heldSession(run_options, script, o.trace ? out : dropped, err);
        const double seconds = now() - started;
        watchdog.sessionEnds();
        err << kSessionEndMark << '\n' << std::flush;
        char text[64];
        std::snprintf(text, sizeof text, "%zu %d %.6f\n", index, status, seconds);
        out << kSessionResultMark << text << std::flush;
        if (!out) {
            return kExitOutput;
        }
        if (stopsTheChild(status)) {
            return status;
        }
    }
}

std::optional<SessionOutcome> nextSessionResult(const std::string &out, std::size_t &at) {
    const std::size_t mark = out.find(kSessionResultMark, at);
    if (mark == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t end = out.find('\n', mark);
    if (end == std::string::npos) {
        return std::nullopt; // cut off
    }
    std::size_t index = 0;
    SessionOutcome outcome;
    const std::string text = out.substr(mark + kSessionResultMark.size(), end - mark - kSessionResultMark.size());
    if (std::sscanf(text.c_str(), "%zu %d %lf", &index, &outcome.status, &outcome.seconds) != 3) {
        return std::nullopt;
    }
    at = end + 1;
    return outcome;
}

} // namespace modhost
