// RunningCall: the call the host has made into the module and that has not returned, as a
// watchdog's thread sees it. Set as the process's call watch (setCallWatch), it hears on the
// host's thread of each top-level call's start and return; it copies the call's fields into
// strings that keep their room, so that once they have grown the host's thread allocates nothing
// there (an allocation check counts every allocation of the process).
#ifndef MODHOST_TRACE_RUNNINGCALL_H
#define MODHOST_TRACE_RUNNINGCALL_H

#include "trace/CallTrace.h"

#include <mutex>
#include <string>

namespace modhost {

class RunningCall : public CallWatch {
  public:
    RunningCall();
    void started(const CallRecord &record) override;
    void returned() override;

    // Whether a call is running, and how many have started: a watchdog that sees the same count
    // running at two looks knows the call has run at least the time between them.
    struct Look {
        bool in_call = false;
        unsigned long long calls = 0;
    };
    Look look() const;
    // The last call started, as the trace shows a call that has not returned, and its name.
    std::string line() const;
    std::string name() const;

  private:
    mutable std::mutex m_mutex;
    bool m_in_call = false;
    unsigned long long m_calls = 0;
    CallRecord m_call;
};

} // namespace modhost

#endif
