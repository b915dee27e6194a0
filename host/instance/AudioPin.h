// AudioPin: a pin of the audio side as the engine maps it, by the audio side's own count.
#ifndef MODHOST_AUDIOPIN_H
#define MODHOST_AUDIOPIN_H

#include "instance/AudioInstance.h"
#include "se_protocol.h"

#include <cstdint>

namespace modhost {

struct AudioPin {
    int32_t audio_index = 0; // the pin's index on the audio side
    int32_t host_pin = -1;   // its description's index among the host's pins; -1 for a repeated one
    PinDescription description;
    bool sample() const { return description.datatype == DT_FSAMPLE; }
    bool input() const { return description.direction != DR_OUT; }
};

} // namespace modhost

#endif
