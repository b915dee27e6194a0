// zr_Gain: a gain module as a module author writes one with the framework, outside this project's
// own module: audio in, audio out, a GAIN level seen by both sides, a MUTE trigger for the audio
// side alone.
//
//   out[i] = in[i] * GAIN, or 0 while muted; each rising MUTE (a value above 0) toggles muting. A
//   GAIN that is NaN or infinite is ignored: the last finite one holds.
//
// The sample buffers are asked for once, when the instance opens, and their addresses are kept
// for the instance's whole life, as the framework does: the host promises that they hold every
// block it runs. A static input gives a static output, which the module tells the host.
#include "SEGUI_base.h"
#include "SEModule_base.h"

#include <cmath>

#include <new>

#if defined(_WIN32)
#define GAIN_EXPORT __declspec(dllexport)
#else
#define GAIN_EXPORT __attribute__((visibility("default")))
#endif

namespace {

enum { PIN_IN = 0, PIN_OUT = 1, PIN_GAIN = 2, PIN_MUTE = 3 };
enum { STATUS_STATIC = 0, STATUS_CHANGING = 2 };

class Gain : public SEModule_base {
  public:
    using SEModule_base::SEModule_base;

    void Open() override {
        SEModule_base::Open();
        // A host that holds fewer pins than described leaves the module without some of them:
        // without its buffers it stays idle.
        if (PinCount() > PIN_OUT) {
            m_in = *static_cast<float **>(GetPin(PIN_IN)->GetValuePtr());
            m_out = *static_cast<float **>(GetPin(PIN_OUT)->GetValuePtr());
        }
        if (m_in != nullptr && m_out != nullptr) {
            SetProcessFunction(ProcessMember<&Gain::Process>());
        }
    }

    bool GetPinProperties(int32_t index, SEPinProperties *properties) override {
        switch (index) {
        case PIN_IN: return describe(properties, "IN", DR_IN, DT_FSAMPLE, 0, nullptr);
        case PIN_OUT: return describe(properties, "OUT", DR_OUT, DT_FSAMPLE, 0, nullptr);
        case PIN_GAIN:
            return describe(properties, "GAIN", DR_IN, DT_FLOAT, IO_UI_COMMUNICATION | IO_UI_ALSO_AUDIO, &m_gain);
        case PIN_MUTE: return describe(properties, "MUTE", DR_IN, DT_FLOAT, 0, &m_mute);
        default: return false;
        }
    }

    void HandleEvent(SEEvent *e) override {
        // Without memory for its pins (Open could not make them) a status has no pin to go to.
        if (e->event_type == EVT_PIN_STATUS && (e->ptr_value < 0 || e->ptr_value >= PinCount())) {
            return;
        }
        SEModule_base::HandleEvent(e);
    }

    void OnPinStatusChanged(SEPin *pin) override {
        if (pin->GetIndex() == PIN_MUTE) {
            const bool high = m_mute > 0.0f;
            if (high && !m_mute_high) {
                m_muted = !m_muted;
            }
            m_mute_high = high;
        } else if (pin->GetIndex() == PIN_IN && PinCount() > PIN_OUT) {
            // Silence or a constant stays one: so does the output.
            GetPin(PIN_OUT)->Send(0, pin->GetStatus() == STATUS_STATIC ? STATUS_STATIC : STATUS_CHANGING);
        }
    }

  private:
    static bool describe(SEPinProperties *p, const char *name, int32_t direction, int32_t datatype, int32_t flags,
                         void *value) {
        p->name = name;
        p->direction = direction;
        p->datatype = datatype;
        p->flags = flags;
        p->value_address = value;
        return true;
    }

    void Process(int32_t buffer_offset, int32_t sample_frames) noexcept {
        if (std::isfinite(m_gain)) {
            m_finite_gain = m_gain;
        }
        const float gain = m_muted ? 0.0f : m_finite_gain;
        const float *in = m_in + buffer_offset;
        float *out = m_out + buffer_offset;
        for (int32_t i = 0; i < sample_frames; ++i) {
            out[i] = in[i] * gain;
        }
    }

    float *m_in = nullptr;
    float *m_out = nullptr;
    float m_gain = 1.0f; // written by the host
    float m_finite_gain = 1.0f;
    float m_mute = 0.0f; // written by the host
    bool m_mute_high = false;
    bool m_muted = false;
};

} // namespace

extern "C" GAIN_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {
    if (index != 0) {
        return 0;
    }
    properties->name = "zr_Gain";
    properties->id = "zr_Gain";
    properties->about = "A gain with a mute trigger";
    return 1;
}

extern "C" GAIN_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback,
                                                int32_t host_handle) {
    if (index != 0) {
        return nullptr;
    }
    try {
        switch (kind) {
        case SE_KIND_AUDIO: return (new Gain(callback, host_handle))->GetRecord();
        case SE_KIND_GUI: return (new SEGUI_base(callback, host_handle))->GetRecord();
        default: return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
}
