// The correct audio module: every audio check passes.
#include "minimal_audio_module.h"

MINIMAL_AUDIO_EXPORTS(minimal::AudioCorrect)
