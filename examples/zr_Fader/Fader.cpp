#include "Fader.h"

#include <cmath>

namespace fader {

namespace {

constexpr float kSilenceDb = -144.0f; // at or below: silence

struct PinDescription {
    const char *name;
    int32_t direction;
    int32_t datatype;
    int32_t flags;
};

// LEVEL is a user-interface pin that also has an audio-side pin (IO_UI_ALSO_AUDIO): the host
// tells both sides of a change. MUTE has no flags: an audio-only pin, which the user-interface
// side never hears of.
constexpr PinDescription kPins[kPinCount] = {
    {"IN_L", DR_IN, DT_FSAMPLE, 0},
    {"IN_R", DR_IN, DT_FSAMPLE, 0},
    {"OUT_L", DR_OUT, DT_FSAMPLE, 0},
    {"OUT_R", DR_OUT, DT_FSAMPLE, 0},
    {"LEVEL", DR_IN, DT_FLOAT, IO_UI_COMMUNICATION | IO_UI_ALSO_AUDIO},
    {"MUTE", DR_IN, DT_FLOAT, 0},
};

} // namespace

float GainOf(float level_db) {
    if (level_db <= kSilenceDb) {
        return 0.0f;
    }
    return static_cast<float>(std::pow(10.0, static_cast<double>(std::fmin(level_db, kMaxLevelDb)) / 20.0));
}

int32_t RampFrames(float sample_rate) {
    const float frames = std::round(sample_rate * kRampSeconds);
    return frames >= 1.0f ? static_cast<int32_t>(frames) : 1;
}

} // namespace fader

using namespace fader;

Fader::Fader(SEHostCallback callback, int32_t host_handle) : SEModule_base(callback, host_handle) {}

bool Fader::GetPinProperties(int32_t index, SEPinProperties *properties) {
    if (index < 0 || index >= kPinCount) {
        return false;
    }
    // Where the host writes each pin's value: a sample pin's variable gets its buffer's address.
    void *const values[kPinCount] = {&m_in[0], &m_in[1], &m_out[0], &m_out[1], &m_level_db, &m_mute_trigger};
    properties->value_address = values[index];
    properties->name = kPins[index].name;
    properties->direction = kPins[index].direction;
    properties->datatype = kPins[index].datatype;
    properties->flags = kPins[index].flags;
    return true;
}

void Fader::Open() {
    // The process function first: the base Open may already see events.
    SetProcessFunction(ProcessMember<&Fader::ProcessSteady>());
    SEModule_base::Open();
    // A host that answers a pin count below the six described (a careless one) leaves pins
    // without a buffer: the fader then processes nothing and tells nothing of its outputs.
    m_ready = PinCount() >= kPinCount && m_in[0] && m_in[1] && m_out[0] && m_out[1];
    // The host wrote LEVEL's value before DM_OPEN.
    if (!std::isnan(m_level_db)) {
        m_gain = GainOf(m_level_db);
    }
    // Until the host says otherwise the inputs change, and so do the outputs.
    SendOutputStatus(OutputStatus());
}

void Fader::HandleEvent(SEEvent *e) {
    // When memory ran out in Open the instance has no pins, yet the host, which cannot tell,
    // still sends the statuses of the pins it holds; the base would fail its check on them.
    if (e->event_type == EVT_PIN_STATUS && PinCount() == 0) {
        return;
    }
    SEModule_base::HandleEvent(e);
}

void Fader::OnPinStatusChanged(SEPin *pin) {
    switch (pin->GetIndex()) {
    case kInL:
    case kInR: {
        // A one-off reads 0 (static) again once this returns: the input changed here, once.
        m_in_status[pin->GetIndex()] = pin->GetStatus() == kOneOff ? kStatic : pin->GetStatus();
        SendOutputStatus(pin->GetStatus() == kOneOff ? kOneOff : OutputStatus());
        break;
    }
    case kLevel:
        // The host has written the new value into m_level_db; it holds from this sample on.
        if (!std::isnan(m_level_db)) {
            m_gain = GainOf(m_level_db);
            // A static output changes once, here.
            SendOutputStatus(OutputStatus() == kStatic ? kOneOff : OutputStatus());
        }
        break;
    case kMute:
        if (m_mute_trigger <= 0.0f) {
            StartRamp();
        }
        break;
    default: break;
    }
}

int32_t Fader::OutputStatus() const {
    if (m_ramping || m_in_status[0] != kStatic || m_in_status[1] != kStatic) {
        return kChanging;
    }
    return kStatic;
}

void Fader::SendOutputStatus(int32_t status) {
    if (!m_ready || (status == m_sent_status && status != kOneOff)) {
        return;
    }
    const uint32_t now = SampleClock();
    GetPin(kOutL)->SendAt(now, status);
    GetPin(kOutR)->SendAt(now, status);
    // After a one-off the host takes the outputs as static.
    m_sent_status = status == kOneOff ? kStatic : status;
}

void Fader::StartRamp() {
    m_muted = !m_muted;
    m_ramp_from = m_mute_gain;
    m_ramp_frames = RampFrames(SampleRate());
    m_ramp_done = 0;
    m_ramping = true;
    // The ramp's last sample is the one before m_ramp_end; EndRamp runs there. A ramp started
    // before this one ended schedules its own end, and the earlier one finds the clock differs.
    m_ramp_end = SampleClock() + static_cast<uint32_t>(m_ramp_frames);
    ScheduleFunction(m_ramp_end, ScheduledMember<&Fader::EndRamp>());
    SetProcessFunction(ProcessMember<&Fader::ProcessRamp>());
    SendOutputStatus(kChanging);
}

void Fader::EndRamp() {
    if (!m_ramping || SampleClock() != m_ramp_end) {
        return;
    }
    m_ramping = false;
    m_mute_gain = m_muted ? 0.0f : 1.0f;
    SetProcessFunction(ProcessMember<&Fader::ProcessSteady>());
    SendOutputStatus(OutputStatus());
}

void Fader::ProcessSteady(int32_t buffer_offset, int32_t sample_frames) noexcept {
    if (!m_ready) {
        return;
    }
    const float gain = m_gain * m_mute_gain;
    for (int c = 0; c < 2; ++c) {
        const float *in = m_in[c] + buffer_offset;
        float *out = m_out[c] + buffer_offset;
        for (int32_t i = 0; i < sample_frames; ++i) {
            out[i] = in[i] * gain;
        }
    }
}

void Fader::ProcessRamp(int32_t buffer_offset, int32_t sample_frames) noexcept {
    if (!m_ready) {
        return;
    }
    const float target = m_muted ? 0.0f : 1.0f;
    const float step = (target - m_ramp_from) / static_cast<float>(m_ramp_frames);
    float mute_gain = m_mute_gain;
    for (int32_t i = 0; i < sample_frames; ++i) {
        // Frame k of the ramp (1 to m_ramp_frames) reaches k steps: its last frame is at target.
        const int32_t k = m_ramp_done + i + 1;
        mute_gain = k >= m_ramp_frames ? target : m_ramp_from + step * static_cast<float>(k);
        const float gain = m_gain * mute_gain;
        m_out[0][buffer_offset + i] = m_in[0][buffer_offset + i] * gain;
        m_out[1][buffer_offset + i] = m_in[1][buffer_offset + i] * gain;
    }
    m_ramp_done += sample_frames;
    m_mute_gain = mute_gain;
}
