// The pins of zr_TextStash, shared by both sides: the audio side describes them to the host, the
// user-interface side reads and writes their values by these indices.
#ifndef TEXTSTASH_PIN_LAYOUT_H
#define TEXTSTASH_PIN_LAYOUT_H

#include "se_protocol.h"

namespace textstash {

enum PinIndex : int32_t {
    kIoText = 0, // source of a copy, target of a paste
    kCopy = 1,   // a copy acts when it reads 0.0 or below
    kPaste = 2,  // a paste acts when it reads 0.0 or below
    kBuffer = 3, // the stored text, held by the host
    kPinCount = 4
};

struct PinDescription {
    const char *name;
    int32_t direction;
    int32_t datatype;
};

inline constexpr PinDescription kPins[kPinCount] = {
    {"IO_TEXT", DR_OUT, DT_TEXT},
    {"COPY", DR_IN, DT_FLOAT},
    {"PASTE", DR_IN, DT_FLOAT},
    {"BUFFER", DR_IN, DT_TEXT},
};

} // namespace textstash

#endif
