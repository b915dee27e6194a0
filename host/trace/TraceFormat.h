// How modhost shows a recorded call: one line for a person, or one JSON object for tools.
#ifndef MODHOST_TRACEFORMAT_H
#define MODHOST_TRACEFORMAT_H

#include "trace/CallTrace.h"

// A trace line shows its texts escaped as TextEscaping.h says; those that include this header
// for the trace show their own texts the same way.
#include "platform/TextEscaping.h"
#include "platform/Utf8.h"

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
// "gui  <- host  GAM_GET_PIN_TEXT pin=0 IO_TEXT  => "hello" (5 bytes)", indented by depth.
std::string formatLine(const CallRecord &record);
// The same call as one line of JSON.
std::string formatJson(const CallRecord &record, std::size_t sequence);

} // namespace modhost

#endif
