// The pins of @NAME@, shared by both sides. The audio side describes them all to the host; the
// first three are audio-side pins, the last two the user interface's.
#ifndef @NAME@_PINS_H
#define @NAME@_PINS_H

#include "se_protocol.h"

namespace pins {

enum Index : int32_t {
    kInput = 0,  // audio in
    kOutput = 1, // audio out: Input times Gain
    kGain = 2,   // a float the host sets
    kLabel = 3,  // a text of the user interface
    kLength = 4, // an integer of the user interface: the length of Label
    kCount = 5
};

struct Description {
    const char *name;
    int32_t direction;
    int32_t datatype;
    int32_t flags;
};

inline constexpr Description kPins[kCount] = {
    {"Input", DR_IN, DT_FSAMPLE, 0},
    {"Output", DR_OUT, DT_FSAMPLE, 0},
    {"Gain", DR_IN, DT_FLOAT, 0},
    {"Label", DR_IN, DT_TEXT, IO_UI_COMMUNICATION},
    {"Length", DR_OUT, DT_INT32, IO_UI_COMMUNICATION},
};

} // namespace pins

#endif
