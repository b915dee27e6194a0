#include "AudioModule.h"

#include "pins.h"

#include <cmath>

AudioModule::AudioModule(SEHostCallback callback, int32_t host_handle) : SEModule_base(callback, host_handle) {}

void AudioModule::Open() {
    SetProcessFunction(ProcessMember<&AudioModule::Process>());
    SEModule_base::Open();
}

bool AudioModule::GetPinProperties(int32_t index, SEPinProperties *properties) {
    if (index < 0 || index >= pins::kCount) {
        return false;
    }
    const pins::Description &pin = pins::kPins[index];
    properties->name = pin.name;
    properties->direction = pin.direction;
    properties->datatype = pin.datatype;
    properties->flags = pin.flags;
    properties->value_address = index == pins::kGain ? &m_gain : nullptr;
    return true;
}

void AudioModule::Process(int32_t buffer_offset, int32_t sample_frames) noexcept {
    // A host that answered a smaller pin count than the descriptions gets no audio-side pins.
    if (PinCount() <= pins::kOutput) {
        return;
    }
    // A sample pin's value is the address of the host's buffer.
    const float *in = *static_cast<float *const *>(GetPin(pins::kInput)->GetValuePtr());
    float *out = *static_cast<float *const *>(GetPin(pins::kOutput)->GetValuePtr());
    if (in == nullptr || out == nullptr) {
        return;
    }
    // A Gain that is NaN or infinite would make every output sample one: the last finite one holds.
    if (std::isfinite(m_gain)) {
        m_finite_gain = m_gain;
    }
    for (int32_t i = 0; i < sample_frames; ++i) {
        out[buffer_offset + i] = in[buffer_offset + i] * m_finite_gain;
    }
}
