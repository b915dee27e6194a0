// The pins of @NAME@, shared by both sides. The audio side describes them all to the host; the
// first five are audio-side pins (so the audio side's indices are the same as these), the last
// two the user interface's.
#ifndef @NAME@_PINS_H
#define @NAME@_PINS_H

#include "se_protocol.h"

namespace pins {

enum Index : int32_t {
    kInL = 0,   // audio in, left
    kInR = 1,   // audio in, right
    kOutL = 2,  // audio out, left: IN_L times the smoothed GAIN
    kOutR = 3,  // audio out, right: IN_R times the smoothed GAIN
    kGain = 4,  // a float the host sets: the gain, as a factor (1 passes the input unchanged)
    kLabel = 5, // a text of the user interface
    kLength = 6, // an integer of the user interface: the length of Label
    kCount = 7,
    kAudioCount = 5 // the audio-side pins: all before kLabel
};

struct Description {
    const char *name;
    int32_t direction;
    int32_t datatype;
    int32_t flags;
};

// GAIN has no flags: an audio-side pin alone, which the user interface never hears of. Label and
// Length carry IO_UI_COMMUNICATION: the user interface's alone.
inline constexpr Description kPins[kCount] = {
    {"IN_L", DR_IN, DT_FSAMPLE, 0},
    {"IN_R", DR_IN, DT_FSAMPLE, 0},
    {"OUT_L", DR_OUT, DT_FSAMPLE, 0},
    {"OUT_R", DR_OUT, DT_FSAMPLE, 0},
    {"GAIN", DR_IN, DT_FLOAT, 0},
    {"Label", DR_IN, DT_TEXT, IO_UI_COMMUNICATION},
    {"Length", DR_OUT, DT_INT32, IO_UI_COMMUNICATION},
};

// Stream statuses of a sample pin (what the host sends of an input in an EVT_PIN_STATUS event, and
// what the module tells of its outputs with SendAt): every sample alike from here on; one change
// here and alike after it; samples that change.
enum Status : int32_t { kStatic = 0, kOneOff = 1, kChanging = 2 };

} // namespace pins

#endif
