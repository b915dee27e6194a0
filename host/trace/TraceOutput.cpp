/*
 * Passes each batch of finished calls from the trace to the console, the JSON Lines file and the
 * sink, in that order for each record. The constructor registers write() as the trace's listener
 * and the destructor takes it away again, so the trace must outlive this object. The first failure
 * is kept in m_problem, and from then on write() does nothing. Stream work starts by clearing
 * errno, so that a stale reason does not end up in the message.
 */
#include "trace/TraceOutput.h"
#include "platform/Paths.h"

#include "trace/TraceFormat.h"

#include <cerrno>
#include <cstring>

namespace modhost {

std::string systemReason() {
    // errno is copied before strerror() is called, since that call may change it. Zero gives an
    // empty text, which because() turns into its plain note.
    const int code = errno;
    return code != 0 ? std::strerror(code) : "";
}

std::string because(const std::string &reason) {
    return ": " + (reason.empty() ? std::string("the system gave no reason") : reason);
}

std::string cannotWrite(const std::string &named) { return "cannot write " + named + because(systemReason()); }

TraceOutput::TraceOutput(CallTrace &trace, std::ostream &console, bool shown)
    : m_trace(trace), m_console(console), m_shown(shown), m_first_call(trace.count()) {
    m_trace.setListener([this](const std::vector<CallRecord> &records, std::size_t first) { write(records, first); });
    tellWanted();
}

TraceOutput::~TraceOutput() {
    m_trace.setListener(nullptr);
    m_trace.setWanted(true);
}

bool TraceOutput::openFile(const std::string &path) {
    errno = 0;
    m_file.open(filePath(path), std::ios::binary | std::ios::trunc);
    if (!m_file) {
        m_problem = "cannot write the trace file '" + path + "'" + because(systemReason());
        return false;
    }
    m_path = path;
    tellWanted();
    return true;
}

void TraceOutput::write(const std::vector<CallRecord> &records, std::size_t first) {
    if (failed()) {
        return;
    }
    errno = 0;
    // Every call counts, also those skipped while no record of them was wanted: the calls reported
    // now are the last ones begun.
    m_sequence = m_trace.count() - m_first_call - (records.size() - first);
    // With 10 calls counted at construction, 15 now and 2 records to write, the numbering starts
    // at 15 - 10 - 2 = 3.
    for (std::size_t k = first; k < records.size(); ++k) {
        if (m_shown) {
            m_console << formatLine(records[k]) << '\n';
        }
        if (m_file.is_open()) {
            m_file << formatJson(records[k], m_sequence) << '\n';
        }
        if (m_sink != nullptr) {
            m_sink->add(records[k]);
        }
        ++m_sequence;
    }
    // Out at once: a module that crashes the process in its next call leaves the trace of every
    // call before it, also in a pipe or a file.
    if (m_shown && first < records.size()) {
        m_console.flush();
    }
    if (m_file.is_open() && first < records.size()) {
        m_file.flush();
    }
    check();
}

void TraceOutput::check() {
    // The first problem stays, as later failures may only follow from it.
    if (!m_problem.empty()) {
        return;
    }
    if (!m_console) {
        m_problem = "cannot write to standard output" + because(systemReason());
    } else if (m_file.is_open() && !m_file) {
        m_problem = "cannot write the trace file '" + m_path + "'" + because(systemReason());
    }
}

bool TraceOutput::finish() {
    errno = 0;
    m_console.flush();
    if (m_file.is_open()) {
        m_file.flush();
    }
    check();
    // Closing can fail even after a good flush, so the stream is asked once more afterwards.
    if (m_file.is_open() && !failed()) {
        m_file.close();
        if (m_file.fail()) {
            m_problem = "cannot write the trace file '" + m_path + "'" + because(systemReason());
        }
    }
    return !failed();
}

} // namespace modhost
