/*
 * Turns a recorded call into text: formatLine() for a person, formatJson() for tools, both naming
 * the call through callName(). What a record's numbers mean depends on its kind and side, so those
 * are tested before an opcode is looked up. The console line leaves out most arguments that are 0
 * and shortens texts to 48 bytes, while the JSON object always holds the numeric fields. No
 * function here keeps state between calls, and the small tests at the end also decide what a
 * golden trace shows.
 */
#include "trace/TraceFormat.h"

#include "platform/TextEscaping.h"
#include "platform/Utf8.h"

#include "se_protocol.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace modhost {

namespace {

// An opcode has a meaning only together with its side and direction, so each pair has its own
// table and opcodeName() picks one. An empty name is no error: callName() then shows the number.
const char *audioDispatchName(int32_t op) {
    switch (op) {
    case DM_OPEN: return "DM_OPEN";
    case DM_CLOSE: return "DM_CLOSE";
    case DM_SET_SAMPLE_RATE: return "DM_SET_SAMPLE_RATE";
    case DM_SET_BLOCK_SIZE: return "DM_SET_BLOCK_SIZE";
    case DM_GET_PIN_PROPERTIES: return "DM_GET_PIN_PROPERTIES";
    default: return "";
    }
}

const char *audioCallbackName(int32_t op) {
    switch (op) {
    // The pin operations of the module's framework that make them.
    case 0: return "Send";
    case 1: return "Query";
    case 4: return "SendAt";
    case AM_SAMPLE_CLOCK: return "AM_SAMPLE_CLOCK";
    case AM_PIN_BUFFER: return "AM_PIN_BUFFER";
    case AM_BUFFER_CLOCK: return "AM_BUFFER_CLOCK";
    case AM_PIN_COUNT: return "AM_PIN_COUNT";
    case AM_ADD_EVENT: return "AM_ADD_EVENT";
    case AM_PROCESS_FUNCTION_CHANGED: return "AM_PROCESS_FUNCTION_CHANGED";
    default: return "";
    }
}

const char *guiDispatchName(int32_t op) {
    switch (op) {
    case GDM_START: return "GDM_START";
    case GDM_CLOSE: return "GDM_CLOSE";
    case GDM_PIN_VALUE_CHANGED: return "GDM_PIN_VALUE_CHANGED";
    default: return "";
    }
}

const char *guiCallbackName(int32_t op) {
    switch (op) {
    case GAM_SET_PIN_TEXT: return "GAM_SET_PIN_TEXT";
    case GAM_GET_PIN_TEXT: return "GAM_GET_PIN_TEXT";
    case GAM_GET_PIN_VALUE: return "GAM_GET_PIN_VALUE";
    case GAM_SET_PIN_VALUE: return "GAM_SET_PIN_VALUE";
    case GAM_GET_PIN_WIDE_TEXT: return "GAM_GET_PIN_WIDE_TEXT";
    default: return "";
    }
}

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// later; the return after it serves values outside the enum.
const char *kindName(CallKind kind) {
    switch (kind) {
    case CallKind::Export: return "export";
    case CallKind::Dispatch: return "dispatch";
    case CallKind::Process: return "process";
    case CallKind::Event: return "event";
    case CallKind::Callback: return "callback";
    }
    return "";
}

bool namesPin(const CallRecord &r) { return !r.pin.empty(); }

// The opcodes whose index argument means something (a pin, GDM_START's flag, an argument handed
// on to the module or the host): their index is shown even when it is 0, as any other index is.
bool takesIndex(const CallRecord &r) {
    const bool dispatch = r.kind == CallKind::Dispatch;
    const bool callback = r.kind == CallKind::Callback;
    if (r.side == Side::Audio && dispatch) {
        return r.opcode == DM_GET_PIN_PROPERTIES || r.opcode == 8 || r.opcode == 12;
    }
    if (r.side == Side::Audio && callback) {
        return r.opcode == 0 || r.opcode == 1 || r.opcode == 4 || r.opcode == AM_PIN_BUFFER ||
               r.opcode == AM_BUFFER_CLOCK;
    }
    if (r.side == Side::Gui && dispatch) {
        return r.opcode == GDM_START || (r.opcode >= 2 && r.opcode <= 6) || r.opcode == GDM_PIN_VALUE_CHANGED ||
               r.opcode == 11 || r.opcode == 12;
    }
    if (r.side == Side::Gui && callback) {
        return r.opcode == GAM_SET_PIN_TEXT || r.opcode == GAM_GET_PIN_TEXT || r.opcode == 8 ||
               r.opcode == GAM_GET_PIN_VALUE || r.opcode == GAM_SET_PIN_VALUE || r.opcode == GAM_GET_PIN_WIDE_TEXT;
    }
    // For any other opcode arguments() shows the index only when it is not 0. Exports, process
    // calls and events are not asked about here, since arguments() has already printed their index
    // whatever its value.
    return false;
}

std::string hex(uintptr_t v) {
    // Room for "0x", two digits for each byte and the closing zero: 2 + 16 + 1 = 19 where an
    // address has 8 bytes.
    char buffer[2 + 2 * sizeof v + 1];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(v));
    return buffer;
}

// The record's fields are shared between kinds: index is a frame offset for a process call and
// int_value for an event, and value is the frame count or int_value2. Each kind therefore labels
// them itself.
std::string arguments(const CallRecord &r) {
    std::ostringstream out;
    switch (r.kind) {
    case CallKind::Export:
        if (r.function == SE_EXPORT_MAKE_MODULE) {
            out << "index=" << r.index << " kind=" << r.value << " host_handle=" << r.opcode;
        } else {
            out << "index=" << r.index;
        }
        return out.str();
    case CallKind::Process: out << "offset=" << r.index << " frames=" << r.value; return out.str();
    case CallKind::Event:
        out << "type=" << r.opcode << " time_stamp=" << r.pointer << " int_value=" << r.index
            << " int_value2=" << r.value;
        // The decoded form follows the raw numbers: word 3 and index 2 add "pin=3 status=changing"
        // after "int_value=2".
        if (r.opcode == EVT_PIN_STATUS) {
            out << " EVT_PIN_STATUS pin=" << r.word << " status=" << streamStatusName(r.index);
        } else if (r.opcode == EVT_RUN_FUNCTION) {
            out << " EVT_RUN_FUNCTION";
        }
        return out.str();
    default: break;
    }
    // Empty until something has been printed, so the text never starts with a space: value 5 alone
    // gives "value=5", and after index 2 it gives "index=2 value=5".
    const char *sep = "";
    if (namesPin(r)) {
        out << "pin=" << r.index << ' ' << displayText(r.pin);
        sep = " ";
    } else if (r.index != 0 || takesIndex(r)) {
        out << "index=" << r.index;
        sep = " ";
    }
    if (r.value != 0) {
        out << sep << "value=" << r.value;
        sep = " ";
    }
    // The status is shown even when the value was left out above: value 0 gives only
    // "status=static", while 2 gives "value=2 status=changing".
    if (r.kind == CallKind::Callback && r.side == Side::Audio && (r.opcode == 0 || r.opcode == 4)) {
        out << sep << "status=" << streamStatusName(r.value); // the stream status a pin's Send gives
        sep = " ";
    }
    // Negative zero equals 0 and is left out as well; a NaN is unequal to everything and is shown.
    if (r.option != 0.0f) {
        out << sep << "option=" << floatText(r.option);
        sep = " ";
    }
    // Only here is the text an argument; the one GAM_GET_PIN_TEXT yields is shown by answer().
    // When the record holds no text, the address is shown in its place.
    const bool text_in = r.kind == CallKind::Callback && r.side == Side::Gui && r.opcode == GAM_SET_PIN_TEXT;
    if (text_in && r.text) {
        out << sep << quoteText(*r.text, 48, textLength(r));
    } else if (r.pointer != 0) {
        out << sep << "ptr=" << hex(r.pointer);
    }
    return out.str();
}

// Whether the call returned is tested first, because without a return the result is no answer. The
// empty string for process calls and events tells formatLine() to leave out the arrow.
std::string answer(const CallRecord &r) {
    if (!r.returned) {
        return "(no answer: the call did not return)";
    }
    if (r.kind == CallKind::Process || r.kind == CallKind::Event) {
        return "";
    }
    if (answersText(r)) {
        return r.text ? quoteText(*r.text, 48, textLength(r)) : "0 (no text)";
    }
    if (r.kind == CallKind::Export && r.function == SE_EXPORT_MAKE_MODULE) {
        return r.result == 0 ? "null" : "record " + hex(static_cast<uintptr_t>(r.result));
    }
    if (answersAddress(r)) {
        return hex(static_cast<uintptr_t>(r.result));
    }
    return std::to_string(r.result);
}

} // namespace

std::string floatText(float value) {
    // Plain to_chars gives the shortest form that reads back as the same value, fixed or
    // scientific, whichever is shorter; the longest float needs 15 characters ("-1.17549435e-38").
    char buffer[32];
    // to_chars writes no closing zero, so the length comes from written.ptr. It cannot run out of
    // room, as 32 bytes exceed the longest result.
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

std::string datatypeName(int32_t datatype) {
    switch (datatype) {
    case DT_INT16: return "DT_INT16";
    case DT_TEXT: return "DT_TEXT";
    case DT_INT8: return "DT_INT8";
    case DT_FSAMPLE: return "DT_FSAMPLE";
    case DT_FLOAT: return "DT_FLOAT";
    case DT_INT32: return "DT_INT32";
    default: return "type " + std::to_string(datatype);
    }
}

std::string streamStatusName(int32_t status) {
    switch (status) {
    case 0: return "static";
    case 1: return "one-off";
    case 2: return "changing";
    default: return "status " + std::to_string(status);
    }
}

std::string opcodeName(const CallRecord &r) {
    const bool dispatch = r.kind == CallKind::Dispatch;
    const bool callback = r.kind == CallKind::Callback;
    if (r.side == Side::Audio) {
        return dispatch ? audioDispatchName(r.opcode) : callback ? audioCallbackName(r.opcode) : "";
    }
    if (r.side == Side::Gui) {
        return dispatch ? guiDispatchName(r.opcode) : callback ? guiCallbackName(r.opcode) : "";
    }
    // Reached for a side other than these two; exports, process calls and events on either side
    // also give "", as neither flag is set for them.
    return "";
}

std::string callName(const CallRecord &r) {
    switch (r.kind) {
    case CallKind::Export: return r.function;
    case CallKind::Process: return "process";
    case CallKind::Event: return "event";
    default: break;
    }
    const std::string name = opcodeName(r);
    return name.empty() ? "opcode " + std::to_string(r.opcode) : name;
}

// Both trace forms rely on this list. An opcode that answers an address but is missing here would
// be printed as a decimal number, and its golden trace would differ from run to run. makeModule is
// not in it because each answer() handles that export itself.
bool answersAddress(const CallRecord &r) {
    return (r.kind == CallKind::Dispatch && r.side == Side::Audio && r.opcode == 13) ||
           (r.kind == CallKind::Callback && r.side == Side::Audio && r.opcode == AM_PIN_BUFFER);
}

// The wide-text call is not included: its result is shown as a number, and a text in its record is
// written by formatGolden() as an argument.
bool answersText(const CallRecord &r) {
    return r.kind == CallKind::Callback && r.side == Side::Gui && r.opcode == GAM_GET_PIN_TEXT;
}

std::string formatLine(const CallRecord &r) {
    // Two spaces for each level, so a call at depth 2 starts after four.
    std::string line(static_cast<std::size_t>(r.depth) * 2, ' ');
    const bool to_host = r.kind == CallKind::Callback;
    std::string who = r.instance;
    // Pads short names so that what follows lines up: "gui" gets four spaces. Without the max, a
    // name longer than seven characters would be cut.
    who.resize(std::max<std::size_t>(who.size(), 7), ' ');
    line += to_host ? who + " -> host  " : "host -> " + who + " ";
    line += callName(r);
    const std::string args = arguments(r);
    if (!args.empty()) {
        line += ' ' + args;
    }
    const std::string result = answer(r);
    if (!result.empty()) {
        line += "  => " + result;
    }
    if (!r.note.empty()) {
        line += "  [" + displayText(r.note) + "]";
    }
    return line;
}

std::string formatJson(const CallRecord &r, std::size_t sequence) {
    nlohmann::json j;
    j["seq"] = sequence;
    j["depth"] = r.depth;
    j["instance"] = r.instance;
    j["direction"] = r.kind == CallKind::Callback ? "to_host" : "to_module";
    j["kind"] = kindName(r.kind);
    j["name"] = callName(r);
    j["opcode"] = r.opcode;
    j["index"] = r.index;
    j["value"] = r.value;
    // Written as a hex string because many JSON readers hold numbers as doubles, which lose digits
    // above 2^53. An event's time stamp sits in this field too, so 255 appears as "0xff".
    j["pointer"] = r.pointer == 0 ? nlohmann::json(nullptr) : nlohmann::json(hex(r.pointer));
    j["option"] = r.option;
    j["record"] = r.record == 0 ? nlohmann::json(nullptr) : nlohmann::json(hex(r.record));
    // The keys for pin, text and note are missing when there is nothing to show, so a reader must
    // test for them; the others are always there.
    if (!r.pin.empty()) {
        j["pin"] = r.pin;
    }
    if (r.text) {
        // Shortened as on the console, at a character boundary; the full length is given.
        const std::size_t kept = characterBoundary(*r.text, 256);
        j["text"] = r.text->substr(0, kept);
        j["text_length"] = textLength(r);
        // Compared with the full length and not with the size of r.text, which the record may
        // already have cut. A 300-byte ASCII text gives 256 bytes of text, text_length 300 and
        // true here.
        j["text_shortened"] = textLength(r) > kept;
    }
    if (!r.note.empty()) {
        j["note"] = r.note;
    }
    j["returned"] = r.returned;
    // The raw number, even where the console shows a text or an address; it is an answer only when
    // "returned" is true.
    j["result"] = r.result;
    // Texts are bytes; invalid UTF-8 is replaced rather than failing the whole line.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace modhost
