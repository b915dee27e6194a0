// TraceOutput: where the calls of a session go as they happen: the console, while the trace is
// shown, a JSON Lines file, and a sink such as a golden trace. Nothing is kept: each call is
// written once its top-level call has returned, so memory stays flat however long the session runs,
// and flushed then, so that a module that crashes the process leaves every call before it.
//
// A write that fails is remembered, never thrown (the trace is written from within the host's
// calls into the module); the session asks failed() between commands and ends.
#ifndef MODHOST_TRACEOUTPUT_H
#define MODHOST_TRACEOUTPUT_H

#include "trace/CallTrace.h"

#include <cstddef>
#include <fstream>
#include <ostream>
#include <string>

namespace modhost {

// Another place each call goes as the output writes it (a golden trace). It is told of every
// call, shown or not, and must not throw.
class TraceSink {
  public:
    virtual ~TraceSink() = default;
    virtual void add(const CallRecord &record) = 0;
};

class TraceOutput {
  public:
    TraceOutput(CallTrace &trace, std::ostream &console, bool shown);
    ~TraceOutput();
    TraceOutput(const TraceOutput &) = delete;
    TraceOutput &operator=(const TraceOutput &) = delete;

    void show(bool on) {
        m_shown = on;
        tellWanted();
    }
    // Also hands every call to `sink`, which outlives the output's use of it.
    void setSink(TraceSink &sink) {
        m_sink = &sink;
        tellWanted();
    }
    bool shown() const { return m_shown; }
    // Creates or empties the JSON Lines file; answers false (see problem()) when it cannot.
    bool openFile(const std::string &path);
    // Flushes the console, flushes and closes the file; answers false once any write has failed.
    bool finish();
    bool failed() const { return !m_problem.empty(); }
    // What could not be written, in a person's words.
    const std::string &problem() const { return m_problem; }

  private:
    void write(const std::vector<CallRecord> &records, std::size_t first);
    void check();
    // Tells the trace whether its records reach anyone here (shown, a file, a sink).
    void tellWanted() { m_trace.setWanted(m_shown || m_file.is_open() || m_sink != nullptr); }

    CallTrace &m_trace;
    std::ostream &m_console;
    bool m_shown;
    TraceSink *m_sink = nullptr;
    std::ofstream m_file;
    std::string m_path;
    std::size_t m_sequence = 0;
    std::size_t m_first_call; // the trace's count of calls when this output began
    std::string m_problem;
};

// "No space left on device" for the last failed system call, or "" when it left no reason.
std::string systemReason();
// ": No space left on device", or a plain note where the system gave no reason: what follows
// "cannot write 'FILE'" (and "cannot read 'FILE'") in every message of modhost's.
std::string because(const std::string &reason);
// "cannot write 'FILE': REASON" for the last failed system call; `named` may carry a noun
// ("the trace file 'FILE'").
std::string cannotWrite(const std::string &named);

} // namespace modhost

#endif
