// How modhost shows a recorded call: one line for a person, or one JSON object for tools.
#ifndef MODHOST_TRACEFORMAT_H
#define MODHOST_TRACEFORMAT_H

#include "CallTrace.h"

#include <cstdint>
#include <string>

namespace modhost {

// A float as the trace and the script show it ("0", "-1.5", "inf", "nan").
std::string floatText(float value);
// A data type's protocol name ("DT_TEXT"), or "type N" for one without a name.
std::string datatypeName(int32_t datatype);
// The protocol's name for an opcode on its side and direction, or "" where it has none.
std::string opcodeName(const CallRecord &record);
// A text as a quoted literal with C escapes, shortened past `limit` bytes, with its length.
// `length` is the whole text's length when `text` holds only its start (as a trace record does).
std::string quoteText(const std::string &text, std::size_t limit = 48, std::size_t length = std::string::npos);
// "gui  <- host  GAM_GET_PIN_TEXT pin=0 IO_TEXT  => "hello" (5 bytes)", indented by depth.
std::string formatLine(const CallRecord &record);
// The same call as one line of JSON.
std::string formatJson(const CallRecord &record, std::size_t sequence);

} // namespace modhost

#endif
