#include "fuzz/SessionsCommand.h"

#include "commands/ExitStatus.h"
#include "commands/RunCommand.h"
#include "script/StreamLineSource.h"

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

// Ends the process when a session runs past its limit: a module that hangs cannot be stopped
// from inside, and the parent hears of the hang by the exit status.
class Watchdog {
  public:
    explicit Watchdog(double seconds) : m_seconds(seconds) {
        if (m_seconds > 0) {
            m_thread = std::thread([this] { watch(); });
        }
    }
    ~Watchdog() {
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

    void sessionStarts() { set(true); }
    void sessionEnds() { set(false); }

  private:
    void set(bool running) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running = running;
            ++m_generation;
        }
        m_wake.notify_all();
    }
    void watch() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_done) {
            if (!m_running) {
                m_wake.wait(lock);
                continue;
            }
            const unsigned long generation = m_generation;
            const auto limit = std::chrono::duration<double>(m_seconds);
            if (!m_wake.wait_for(lock, limit, [&] { return m_done || m_generation != generation; })) {
                std::fflush(stderr);
#if defined(_WIN32)
                TerminateProcess(GetCurrentProcess(), kSessionsTimedOutStatus);
#else
                _exit(kSessionsTimedOutStatus);
#endif
            }
        }
    }

    double m_seconds;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = false, m_done = false;
    unsigned long m_generation = 0;
    std::thread m_thread;
};

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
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
    run_options.quiet = true;
    run_options.settings.module = o.module;
    Watchdog watchdog(o.timeout_seconds);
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
        std::istringstream session_input(script);
        std::ostringstream trace; // a session's trace is not kept
        watchdog.sessionStarts();
        const double started = now();
        const int status = run(run_options, session_input, trace, err, nullptr);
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
