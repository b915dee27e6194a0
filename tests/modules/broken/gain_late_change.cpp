// GAIN's status event is ignored; the gain is read from its variable at the start of each block,
// so a change inside a block lands at the next block's start. Caught by audio.change-on-sample.
#include "minimal_gain_module.h"

namespace {
struct Fault : minimal::GainCorrect {
    static bool hearsGainStatus() { return false; }
    static bool readsGainAtBlockStart() { return true; }
};
} // namespace

MINIMAL_GAIN_EXPORTS(Fault)
