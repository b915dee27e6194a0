/*
 * Turns recorded calls into short lines and prepares the texts that death tests match. `calls` and
 * `callbacks` walk a trace in recorded order and both leave the wording to `describe`, so a call
 * reads the same in either list.
 */
#include "trace_text.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace testing_support {

std::string describe(const modhost::CallRecord &r) {
    std::ostringstream out;
    switch (r.kind) {
    case modhost::CallKind::Dispatch: out << (r.side == modhost::Side::Gui ? "gdm " : "dm ") << r.opcode; break;
    case modhost::CallKind::Callback: out << "cb " << r.opcode; break;
    case modhost::CallKind::Process: return "proc";
    // Returns at once, so an event's other fields never appear in its text.
    case modhost::CallKind::Event: out << "event " << r.opcode; return out.str();
    case modhost::CallKind::Export: return "export " + r.function;
    }
    if (r.index != 0)
        out << " i=" << r.index;
    if (r.value != 0)
        out << " v=" << r.value;
    if (r.pointer != 0)
        out << " p";
    // Negative zero compares equal to 0, so the sign bit is tested too and it shows as "o=-0".
    if (r.option != 0.0f || std::signbit(r.option))
        out << " o=" << r.option;
    return out.str();
}

std::vector<std::string> calls(const modhost::CallTrace &trace) {
    std::vector<std::string> out;
    for (const auto &r : trace.records())
        out.push_back(describe(r));
    return out;
}

std::vector<std::string> callbacks(const modhost::CallTrace &trace) {
    std::vector<std::string> out;
    for (const auto &r : trace.records())
        if (r.kind == modhost::CallKind::Callback)
            out.push_back(describe(r));
    return out;
}

std::string literal(const std::string &text) {
    std::string out;
    for (char c : text) {
        // Puts a backslash before each special character: "f(x)" becomes "f\(x\)".
        if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr)
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string contractMessage(const std::string &condition, const std::string &source, unsigned line) {
    return "Assertion failed: " + condition + ", file " + source + ", line " + std::to_string(line);
}

} // namespace testing_support
