/*
 * Keeps a copy of the last call started for another thread to read, with one mutex held during
 * each update and each look, so a reader never sees parts of two calls.
 */
#include "trace/RunningCall.h"

#include "trace/TraceFormat.h"

namespace modhost {

RunningCall::RunningCall() {
    for (std::string *s : {&m_call.instance, &m_call.function, &m_call.pin}) {
        s->reserve(256);
    }
}

void RunningCall::started(const CallRecord &r) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copied field by field so that the strings can reuse their room. Fields not listed, such as
    // depth, stay as constructed.
    m_call.side = r.side;
    m_call.kind = r.kind;
    m_call.instance = r.instance;
    m_call.function = r.function;
    m_call.opcode = r.opcode;
    m_call.index = r.index;
    m_call.value = r.value;
    m_call.pointer = r.pointer;
    m_call.option = r.option;
    m_call.record = r.record;
    m_call.pin = r.pin;
    m_call.word = r.word;
    m_in_call = true;
    ++m_calls;
}

void RunningCall::returned() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_call is left alone, so line() and name() still describe this call.
    m_in_call = false;
}

RunningCall::Look RunningCall::look() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_in_call, m_calls};
}

std::string RunningCall::line() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return formatLine(m_call);
}

std::string RunningCall::name() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return callName(m_call);
}

} // namespace modhost
