#include "validate/checks/CheckSupport.h"

#include "instance/HostFailures.h"
#include "probes/ModuleCrash.h"

#include "trace/TraceFormat.h"

#include <cstdio>

namespace modhost::validate {

namespace {
constexpr std::size_t kTailLines = 20;

Probe *g_noted = nullptr; // the probe whose calls a crash report tells of

// A number as text, for a crash handler: no allocation.
void sayNumber(void (*say)(const char *), long long value) {
    char text[24];
    char *p = text + sizeof text - 1;
    *p = '\0';
    const bool negative = value < 0;
    unsigned long long u =
        negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (negative) {
        *--p = '-';
    }
    say(p);
}

const char *kindText(CallKind kind) {
    switch (kind) {
    case CallKind::Export: return "export";
    case CallKind::Dispatch: return "dispatch opcode=";
    case CallKind::Process: return "process";
    case CallKind::Event: return "event type=";
    case CallKind::Callback: return "callback opcode=";
    }
    return "call";
}
} // namespace

void Probe::crashNote(void (*say)(const char *)) {
    const Probe *p = g_noted;
    if (p == nullptr) {
        return;
    }
    say("modhost: where the check was: ");
    say(p->m_settings);
    say("\nmodhost: its last calls:\n");
    for (const std::string &line : p->m_tail) {
        say("  ");
        say(line.c_str());
        say("\n");
    }
    for (const CallRecord &r : p->m_trace.records()) {
        if (r.returned) {
            continue;
        }
        say("  (had not returned) ");
        say(r.kind == CallKind::Callback ? r.instance.c_str() : "host");
        say(" -> ");
        say(r.kind == CallKind::Callback ? "host " : r.instance.c_str());
        say(" ");
        if (r.kind == CallKind::Export) {
            say(r.function.c_str());
        } else {
            say(kindText(r.kind));
        }
        if (r.kind == CallKind::Process) {
            say(" offset=");
            sayNumber(say, r.index);
            say(" frames=");
            sayNumber(say, r.value);
        } else {
            if (r.kind != CallKind::Export) {
                sayNumber(say, r.opcode);
            }
            say(" index=");
            sayNumber(say, r.index);
            say(" value=");
            sayNumber(say, r.value);
        }
        say("\n");
    }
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
        for (std::size_t k = first; k < records.size(); ++k) {
            const CallRecord &r = records[k];
            if (r.side != Side::Audio || r.kind != CallKind::Dispatch ||
                (r.opcode != DM_SET_SAMPLE_RATE && r.opcode != DM_SET_BLOCK_SIZE)) {
                continue;
            }
            if (r.opcode == DM_SET_SAMPLE_RATE) {
                m_sample_rate = r.option;
            } else {
                m_block_size = r.value;
            }
            // No allocation: a check that counts the module's allocations sees none of the host's.
            std::snprintf(m_settings, sizeof m_settings,
                          "block size %ld, sample rate %.9g (the last sent to the audio side)",
                          static_cast<long>(m_block_size), static_cast<double>(m_sample_rate));
        }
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
    g_noted = this;
    setCrashNote(&Probe::crashNote);
}

Probe::~Probe() {
    if (g_noted == this) {
        setCrashNote(nullptr);
        g_noted = nullptr;
    }
    m_trace.setListener(nullptr);
}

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
