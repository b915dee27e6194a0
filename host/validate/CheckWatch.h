// CheckWatch: the check's time limit, kept by its own child. While it lives, a thread of its own
// watches the clock and the call into the module that is running (RunningCall); when the check
// has run for its time limit the child says on standard error which call had not returned (or
// that none was running) and ends itself with kCheckTimedOutStatus. The runner gives the child a
// little longer before ending it from outside, which it then does only when this could not.
#ifndef MODHOST_VALIDATE_CHECKWATCH_H
#define MODHOST_VALIDATE_CHECKWATCH_H

#include "trace/RunningCall.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace modhost::validate {

class CheckWatch {
  public:
    // No watch for a limit of 0 (none).
    explicit CheckWatch(double limit_seconds);
    ~CheckWatch();
    // The check has ended: its result is not to be ended by the limit any more.
    void stop();
    CheckWatch(const CheckWatch &) = delete;
    CheckWatch &operator=(const CheckWatch &) = delete;

  private:
    void watch();
    [[noreturn]] void end(double call_seconds, bool in_call);

    double m_limit;
    RunningCall m_running;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_waiting = false; // the thread has started and waits
    bool m_done = false;
    std::thread m_thread;
};

} // namespace modhost::validate

#endif
