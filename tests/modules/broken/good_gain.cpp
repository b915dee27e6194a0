// The correct gain module: every audio check passes.
#include "minimal_gain_module.h"

MINIMAL_GAIN_EXPORTS(minimal::GainCorrect)
