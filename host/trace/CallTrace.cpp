/*
 * Stores calls in the order they begin and counts their depth to tell when a top-level call is
 * complete. begin answers an index that finish, setText and setNote take; a streaming trace
 * empties its records once the depth is back at zero, so the index is good only until the
 * outermost finish. One watch, shared by all traces, hears of top-level calls other than
 * callbacks.
 */
#include "trace/CallTrace.h"

#include <atomic>

namespace modhost {

namespace {
std::atomic<CallWatch *> g_watch{nullptr};
} // namespace

void setCallWatch(CallWatch *watch) { g_watch.store(watch); }

bool callWatchSet() { return g_watch.load(std::memory_order_relaxed) != nullptr; }

CallRecord makeCall(Side side, CallKind kind, const std::string &instance, const void *record, int32_t opcode,
                    int32_t index, int32_t value, const void *pointer, float option) {
    CallRecord r;
    r.side = side;
    r.kind = kind;
    r.instance = instance;
    r.opcode = opcode;
    r.index = index;
    r.value = value;
    r.pointer = reinterpret_cast<uintptr_t>(pointer);
    r.option = option;
    r.record = reinterpret_cast<uintptr_t>(record);
    return r;
}

std::size_t CallTrace::begin(CallRecord record) {
    if (m_depth == 0 && record.kind != CallKind::Callback) {
        if (CallWatch *watch = g_watch.load(std::memory_order_relaxed)) {
            watch->started(record);
        }
    }
    record.depth = m_depth++;
    record.returned = false;
    m_records.push_back(std::move(record));
    ++m_count;
    return m_records.size() - 1;
}

void CallTrace::finish(std::size_t position, intptr_t result) {
    CallRecord &record = m_records.at(position);
    record.result = result;
    record.returned = true;
    if (--m_depth != 0) {
        return;
    }
    // `record` refers into m_records, so it is read before the records are cleared below.
    if (record.kind != CallKind::Callback) {
        if (CallWatch *watch = g_watch.load(std::memory_order_relaxed)) {
            watch->returned();
        }
    }
    // With five records kept and a call that adds three, the listener gets 5 as `first`, and the
    // next call's starts at 8.
    const std::size_t first = m_unreported;
    m_unreported = m_records.size();
    if (m_listener) {
        m_listener(m_records, first);
    }
    if (m_retention == Retention::Stream) {
        m_records.clear();
        m_unreported = 0;
    }
}

void CallTrace::setText(std::size_t position, const char *bytes, std::size_t length) {
    CallRecord &record = m_records.at(position);
    // Of 1500 bytes, 1024 are kept and 476 counted as dropped, which textLength adds up again.
    const std::size_t kept = length < kTextKept ? length : kTextKept;
    record.text.emplace(bytes, kept);
    record.text_dropped = length - kept;
}

void CallTrace::setNote(std::size_t position, std::string note) { m_records.at(position).note = std::move(note); }

// Leaves m_count and m_depth alone; positions handed out earlier no longer name their records.
void CallTrace::clear() {
    m_records.clear();
    m_unreported = 0;
}

} // namespace modhost
