// Only a sample rate set before DM_OPEN is taken: the delay stays what it was when a rate comes
// later. Caught by audio.rate-change.
#include "minimal_gain_module.h"

namespace {
struct Fault : minimal::GainCorrect {
    static bool takesRate(bool opened) { return !opened; }
};
} // namespace

MINIMAL_GAIN_EXPORTS(Fault)
