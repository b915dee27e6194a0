// The process function works on the buffers from their start, whatever buffer_offset says: right
// for a block processed whole, wrong for every stretch after the first. Caught by audio.stretches.
#include "minimal_gain_module.h"

namespace {
struct Fault : minimal::GainCorrect {
    static int32_t firstSample(int32_t) { return 0; }
};
} // namespace

MINIMAL_GAIN_EXPORTS(Fault)
