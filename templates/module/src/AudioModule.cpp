#include "AudioModule.h"

#include "Gain.h"
#include "pins.h"

using pins::kChanging;
using pins::kOneOff;
using pins::kStatic;

AudioModule::AudioModule(SEHostCallback callback, int32_t host_handle) : SEModule_base(callback, host_handle) {}

bool AudioModule::GetPinProperties(int32_t index, SEPinProperties *properties) {
    if (index < 0 || index >= pins::kCount) {
        return false;
    }
    const pins::Description &pin = pins::kPins[index];
    properties->name = pin.name;
    properties->direction = pin.direction;
    properties->datatype = pin.datatype;
    properties->flags = pin.flags;
    // Where the host writes each pin's value: a sample pin's variable gets its buffer's address.
    void *const values[pins::kAudioCount] = {&m_in[0], &m_in[1], &m_out[0], &m_out[1], &m_gain_value};
    properties->value_address = index < pins::kAudioCount ? values[index] : nullptr;
    return true;
}

void AudioModule::SetSampleRate(float rate) {
    SEModule_base::SetSampleRate(rate);
    m_ramp_frames = gain::RampFrames(SampleRate());
}

void AudioModule::Open() {
    // The process function first: the base Open may already see events.
    SetProcessFunction(ProcessMember<&AudioModule::ProcessSteady>());
    SEModule_base::Open();
    // A host that answers a pin count below the pins described (a careless one) leaves pins
    // without a buffer: the module then processes nothing and tells nothing of its outputs.
    m_ready = PinCount() >= pins::kAudioCount && m_in[0] && m_in[1] && m_out[0] && m_out[1];
    m_ramp_frames = gain::RampFrames(SampleRate());
    // The host wrote GAIN's value before DM_OPEN: it holds from the first sample, unramped.
    gain::Target(m_gain_value, m_gain);
    SendOutputStatus(OutputStatus());
}

void AudioModule::HandleEvent(SEEvent *e) {
    // When memory ran out in Open the instance has no pins, yet the host, which cannot tell,
    // still sends the statuses of the pins it holds; the base would fail its check on them.
    if (e->event_type == EVT_PIN_STATUS && PinCount() == 0) {
        return;
    }
    SEModule_base::HandleEvent(e);
}

void AudioModule::OnPinStatusChanged(SEPin *pin) {
    switch (pin->GetIndex()) {
    case pins::kInL:
    case pins::kInR:
        // A one-off reads static again once this returns: the input changed here, once.
        m_in_status[pin->GetIndex()] = pin->GetStatus() == kOneOff ? kStatic : pin->GetStatus();
        SendOutputStatus(pin->GetStatus() == kOneOff && !m_ramping ? kOneOff : OutputStatus());
        break;
    case pins::kGain: {
        // The host has written the new value into m_gain_value; the ramp starts at this sample.
        float target = 0.0f;
        if (gain::Target(m_gain_value, target) && (m_ramping || target != m_gain)) {
            StartRamp(target);
        }
        break;
    }
    default: break;
    }
}

int32_t AudioModule::OutputStatus() const {
    if (m_ramping || m_in_status[0] != kStatic || m_in_status[1] != kStatic) {
        return kChanging;
    }
    return kStatic;
}

void AudioModule::SendOutputStatus(int32_t status) {
    if (!m_ready || (status == m_sent_status && status != kOneOff)) {
        return;
    }
    const uint32_t now = SampleClock();
    GetPin(pins::kOutL)->SendAt(now, status);
    GetPin(pins::kOutR)->SendAt(now, status);
    // After a one-off the host takes the outputs as static.
    m_sent_status = status == kOneOff ? kStatic : status;
}

void AudioModule::StartRamp(float target) {
    m_ramp_from = m_gain;
    m_ramp_to = target;
    m_ramp_length = m_ramp_frames;
    m_ramp_done = 0;
    m_ramping = true;
    // The ramp's last frame is the one before m_ramp_end; EndRamp runs there. A ramp started
    // before this one ended scheduled its own end, which finds that the clock differs.
    m_ramp_end = SampleClock() + static_cast<uint32_t>(m_ramp_length);
    ScheduleFunction(m_ramp_end, ScheduledMember<&AudioModule::EndRamp>());
    SetProcessFunction(ProcessMember<&AudioModule::ProcessRamp>());
    SendOutputStatus(kChanging);
}

void AudioModule::EndRamp() {
    if (!m_ramping || SampleClock() != m_ramp_end) {
        return;
    }
    m_ramping = false;
    m_gain = m_ramp_to;
    SetProcessFunction(ProcessMember<&AudioModule::ProcessSteady>());
    SendOutputStatus(OutputStatus());
}

void AudioModule::ProcessSteady(int32_t buffer_offset, int32_t sample_frames) noexcept {
    if (!m_ready) {
        return;
    }
    const float g = m_gain;
    for (int c = 0; c < 2; ++c) {
        const float *in = m_in[c] + buffer_offset;
        float *out = m_out[c] + buffer_offset;
        for (int32_t i = 0; i < sample_frames; ++i) {
            out[i] = in[i] * g;
        }
    }
}

void AudioModule::ProcessRamp(int32_t buffer_offset, int32_t sample_frames) noexcept {
    if (!m_ready || sample_frames <= 0) {
        return;
    }
    float g = m_gain;
    for (int32_t i = 0; i < sample_frames; ++i) {
        g = gain::AtFrame(m_ramp_from, m_ramp_to, m_ramp_done + i + 1, m_ramp_length);
        m_out[0][buffer_offset + i] = m_in[0][buffer_offset + i] * g;
        m_out[1][buffer_offset + i] = m_in[1][buffer_offset + i] * g;
    }
    // Past its length a ramp holds its end (the host has not run EndRamp yet).
    m_ramp_done = sample_frames < m_ramp_length - m_ramp_done ? m_ramp_done + sample_frames : m_ramp_length;
    m_gain = g;
}
