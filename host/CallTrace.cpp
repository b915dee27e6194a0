#include "CallTrace.h"

namespace modhost {

std::size_t CallTrace::begin(CallRecord record) {
    record.depth = m_depth++;
    record.returned = false;
    m_records.push_back(std::move(record));
    return m_records.size() - 1;
}

void CallTrace::finish(std::size_t position, intptr_t result) {
    CallRecord &record = m_records.at(position);
    record.result = result;
    record.returned = true;
    if (--m_depth == 0 && m_listener) {
        const std::size_t first = m_unreported;
        m_unreported = m_records.size();
        m_listener(m_records, first);
    }
}

void CallTrace::setText(std::size_t position, std::string text) { m_records.at(position).text = std::move(text); }

void CallTrace::setNote(std::size_t position, std::string note) { m_records.at(position).note = std::move(note); }

void CallTrace::clear() {
    m_records.clear();
    m_unreported = 0;
}

} // namespace modhost
