#include "validate/checks/CheckSupport.h"

#include "instance/HostFailures.h"

#include "trace/TraceFormat.h"

namespace modhost::validate {

namespace {
constexpr std::size_t kTailLines = 20;
}

void exercise(Session &session) {
    for (int k = 0; k < 3; ++k) {
        session.audio().processBlock();
    }
    GuiInstance &gui = session.gui();
    for (std::size_t i = 0; i < gui.pinCount(); ++i) {
        const auto pin = static_cast<int32_t>(i);
        switch (gui.pin(pin)->description.datatype) {
        case DT_FLOAT:
            gui.setFloat(pin, 1.0f);
            gui.setFloat(pin, 0.0f);
            break;
        case DT_TEXT: gui.setText(pin, "ab"); break;
        case DT_INT32:
        case DT_INT16:
        case DT_INT8:
            gui.setInt(pin, 1);
            gui.setInt(pin, 0);
            break;
        default: break;
        }
    }
    session.audio().processBlock();
}

Probe::Probe(const CheckContext &context) : m_module(context.module) {
    m_trace.setListener([this](const std::vector<CallRecord> &records, std::size_t first) {
        if (!m_keep_tail) {
            return;
        }
        for (std::size_t k = first; k < records.size(); ++k) {
            m_tail.push_back(formatLine(records[k]));
            if (m_tail.size() > kTailLines) {
                m_tail.pop_front();
            }
        }
    });
    m_library = ModuleLibrary::open(context.library, m_trace);
}

Probe::~Probe() { m_trace.setListener(nullptr); }

std::unique_ptr<Session> Probe::startSession(SessionSettings settings) {
    settings.module = m_module;
    auto session = std::make_unique<Session>(*m_library, m_trace, settings);
    session->start();
    return session;
}

Outcome Probe::fail(const std::string &details) const {
    Outcome o;
    o.status = Status::Failed;
    o.details = details;
    o.trace_tail.assign(m_tail.begin(), m_tail.end());
    return o;
}

Outcome Probe::skip(const std::string &reason) const {
    Outcome o;
    o.status = Status::Skipped;
    o.details = reason;
    return o;
}

Outcome Probe::warn(const std::string &details) const {
    Outcome o;
    o.status = Status::Warning;
    o.details = details;
    return o;
}

std::string Probe::firstFault(const Session &session, std::initializer_list<const char *> rules) {
    const auto first = [&](const std::vector<std::string> &messages, const std::vector<std::string> &names) {
        for (std::size_t k = 0; k < names.size() && k < messages.size(); ++k) {
            bool wanted = rules.size() == 0;
            for (const char *r : rules) {
                wanted = wanted || names[k] == r;
            }
            if (wanted) {
                return messages[k];
            }
        }
        return std::string();
    };
    std::string found = first(session.audio().faults(), session.audio().faultRules());
    if (found.empty()) {
        found = first(session.gui().faults(), session.gui().faultRules());
    }
    if (found.empty()) {
        // A callback no instance can be named for breaks the own-record rule.
        const std::vector<std::string> unowned = unownedCallbacks();
        found = first(unowned, std::vector<std::string>(unowned.size(), "own-record"));
    }
    return found;
}

Outcome Probe::faultsOf(const Session &session, std::initializer_list<const char *> rules) const {
    const std::string f = firstFault(session, rules);
    return f.empty() ? pass() : fail(f);
}

} // namespace modhost::validate
