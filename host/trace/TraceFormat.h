// How modhost shows a recorded call: one line for a person, or one JSON object for tools.
#ifndef MODHOST_TRACEFORMAT_H
#define MODHOST_TRACEFORMAT_H

#include "trace/CallTrace.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace modhost {

// A float as the trace and the script show it: the shortest text that reads back as the same
// float ("0", "-1.5", "1.0000001", "3.4028235e+38", "inf", "-nan"), so two different values
// never look alike.
std::string floatText(float value);
// A data type's protocol name ("DT_TEXT"), or "type N" for one without a name.
std::string datatypeName(int32_t datatype);
// The protocol's name for an opcode on its side and direction, or "" where it has none.
// A pin's stream status as the host tells it in an EVT_PIN_STATUS event and a module in Send or
// SendAt: "static" (0), "one-off" (1), "changing" (2), else "status N".
std::string streamStatusName(int32_t status);
std::string opcodeName(const CallRecord &record);
// The call as the trace names it: the export, "process", "event", the opcode's name, or
// "opcode N" for an opcode without a name.
std::string callName(const CallRecord &record);
// The call answers an address (audio opcode 13's SEProcessMemberInfo, the host's AM_PIN_BUFFER):
// shown in hex, and left out of a golden trace.
bool answersAddress(const CallRecord &record);
// The call answers the address of a text (GAM_GET_PIN_TEXT): the trace shows the text instead.
bool answersText(const CallRecord &record);
// Everything modhost prints that comes from a script, a person or a module goes through one of
// the three below, so that no byte of it can steer the terminal: UTF-8 characters show as they
// are, while control bytes (below 0x20, DEL, and the C1 controls U+0080 to U+009F) and bytes that
// are not part of a valid UTF-8 character show as \n, \r, \t or \xHH. A text shortened to a limit
// is cut at a character boundary, never inside a character.

// A text as a quoted literal with C escapes (as a script writes it), shortened past `limit` bytes,
// with its length. `length` is the whole text's length when `text` holds only its start (as a
// trace record does).
std::string quoteText(std::string_view text, std::size_t limit = 48, std::size_t length = std::string::npos);
// A whole text as a quoted literal with C escapes, without its length: "Esc\x1b[2J".
std::string literalText(std::string_view text);
// A name or a note as it is, its unprintable bytes escaped, shortened past `limit` bytes with "...".
std::string displayText(std::string_view text, std::size_t limit = std::string::npos);
// A piece of the user's input quoted in a message: 'text', at most kExcerptLimit bytes of it.
constexpr std::size_t kExcerptLimit = 60;
std::string excerpt(std::string_view text, std::size_t limit = kExcerptLimit);
// The longest start of `text` of at most `limit` bytes that does not end inside a UTF-8 character.
std::size_t characterBoundary(std::string_view text, std::size_t limit);
// "gui  <- host  GAM_GET_PIN_TEXT pin=0 IO_TEXT  => "hello" (5 bytes)", indented by depth.
std::string formatLine(const CallRecord &record);
// The same call as one line of JSON.
std::string formatJson(const CallRecord &record, std::size_t sequence);

} // namespace modhost

#endif
