// Beside its sample pins the module has a float input LEVEL for the audio side, and asks the host
// for a sample buffer for it (AM_PIN_BUFFER), which only a sample pin has. Caught by
// discipline.host-calls.
#include "minimal_audio_module.h"

namespace {
constexpr int32_t kLevel = 2;

struct Fault : minimal::AudioCorrect {
    static bool describePin(int32_t index, SEPinProperties &properties) {
        if (index != kLevel) {
            return minimal::describeAudioPin(index, properties);
        }
        properties.value_address = nullptr;
        properties.direction = DR_IN;
        properties.datatype = DT_FLOAT;
        properties.name = "LEVEL";
        properties.flags = 0;
        return true;
    }
    template <class Audio> static void opened(Audio &audio) {
        if (audio.callHost(AM_PIN_COUNT) > kLevel) {
            audio.callHost(AM_PIN_BUFFER, kLevel);
        }
    }
};
} // namespace

MINIMAL_AUDIO_EXPORTS(Fault)
