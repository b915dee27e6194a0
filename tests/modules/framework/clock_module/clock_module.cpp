// zr_Clock: a module written with the framework that tells, through value outputs the host reads
// back after every block, what it saw of the host's clocks:
//
//   SEEN    IN's current sample (CurrentSample) when LOOK or IN's stream status changed
//   DELAY   a change schedules Mark at SampleClock() + DELAY
//   AHEAD   while it is not 0 the process function schedules Mark from inside itself at
//           SampleClock() + AHEAD, once a block: within the stretch when AHEAD is below its frames
//           (the host cannot deliver that), after it otherwise
//   RAN_AT  the sample clock at which Mark last ran; RUNS how often it ran
//   TEXT    a text pin of the audio side (a `const char *` variable); LENGTH its length
//   SHORT, BYTE  a 16- and an 8-bit input; SUM their sum as the module's variables hold them
//   OUT     a sample output carrying IO_REPEAT_LAST: OUT and each copy j write IN times j + 1
#include "SEGUI_base.h"
#include "SEModule_base.h"

#include <cstring>

#if defined(_WIN32)
#define CLOCK_EXPORT __declspec(dllexport)
#else
#define CLOCK_EXPORT __attribute__((visibility("default")))
#endif

namespace {

enum {
    PIN_IN = 0,
    PIN_LOOK,
    PIN_SEEN,
    PIN_DELAY,
    PIN_AHEAD,
    PIN_RAN_AT,
    PIN_RUNS,
    PIN_TEXT,
    PIN_LENGTH,
    PIN_SHORT,
    PIN_BYTE,
    PIN_SUM,
    PIN_OUT, // the last: its copies follow
};

class Clock : public SEModule_base {
  public:
    using SEModule_base::SEModule_base;

    void Open() override {
        SetProcessFunction(ProcessMember<&Clock::Process>());
        SEModule_base::Open();
    }

    bool GetPinProperties(int32_t index, SEPinProperties *p) override {
        switch (index) {
        case PIN_IN: return describe(p, "IN", DR_IN, DT_FSAMPLE, 0, nullptr);
        case PIN_LOOK: return describe(p, "LOOK", DR_IN, DT_FLOAT, 0, &m_look);
        case PIN_SEEN: return describe(p, "SEEN", DR_OUT, DT_FLOAT, 0, &m_seen);
        case PIN_DELAY: return describe(p, "DELAY", DR_IN, DT_INT32, 0, &m_delay);
        case PIN_AHEAD: return describe(p, "AHEAD", DR_IN, DT_INT32, 0, &m_ahead);
        case PIN_RAN_AT: return describe(p, "RAN_AT", DR_OUT, DT_INT32, 0, &m_ran_at);
        case PIN_RUNS: return describe(p, "RUNS", DR_OUT, DT_INT32, 0, &m_runs);
        case PIN_TEXT: return describe(p, "TEXT", DR_IN, DT_TEXT, 0, &m_text);
        case PIN_LENGTH: return describe(p, "LENGTH", DR_OUT, DT_INT32, 0, &m_length);
        case PIN_SHORT: return describe(p, "SHORT", DR_IN, DT_INT16, 0, &m_short);
        case PIN_BYTE: return describe(p, "BYTE", DR_IN, DT_INT8, 0, &m_byte);
        case PIN_SUM: return describe(p, "SUM", DR_OUT, DT_INT32, 0, &m_sum);
        case PIN_OUT: return describe(p, "OUT", DR_OUT, DT_FSAMPLE, IO_REPEAT_LAST, nullptr);
        default: return false;
        }
    }

    void HandleEvent(SEEvent *e) override {
        if (e->event_type == EVT_PIN_STATUS && (e->ptr_value < 0 || e->ptr_value >= PinCount())) {
            return; // a careless host's count: no such pin
        }
        SEModule_base::HandleEvent(e);
    }

    void OnPinStatusChanged(SEPin *pin) override {
        switch (pin->GetIndex()) {
        case PIN_IN:
        case PIN_LOOK:
            if (PinCount() > PIN_IN) {
                m_seen = GetPin(PIN_IN)->CurrentSample();
            }
            break;
        case PIN_DELAY:
            if (m_delay != -1) { // as an unsigned distance: -2147483648 is 2^31 samples on
                ScheduleFunction(SampleClock() + static_cast<uint32_t>(m_delay), ScheduledMember<&Clock::Mark>());
            }
            break;
        case PIN_SHORT:
        case PIN_BYTE: m_sum = m_short + m_byte; break;
        case PIN_TEXT: m_length = m_text != nullptr ? static_cast<int32_t>(std::strlen(m_text)) : -1; break;
        default: break;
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

    void Mark() {
        m_ran_at = static_cast<int32_t>(SampleClock());
        ++m_runs;
    }

    float *buffer(int32_t pin) { return *static_cast<float **>(GetPin(pin)->GetValuePtr()); }

    void Process(int32_t buffer_offset, int32_t sample_frames) noexcept {
        if (m_ahead > 0 && buffer_offset == 0) {
            ScheduleFunction(SampleClock() + static_cast<uint32_t>(m_ahead), ScheduledMember<&Clock::Mark>());
        }
        if (PinCount() <= PIN_OUT) {
            return;
        }
        const float *in = buffer(PIN_IN);
        for (int32_t j = PIN_OUT; j < PinCount(); ++j) {
            float *out = buffer(j);
            const auto times = static_cast<float>(j - PIN_OUT + 1);
            for (int32_t i = buffer_offset; i < buffer_offset + sample_frames; ++i) {
                out[i] = in[i] * times;
            }
        }
    }

    float m_look = 0.0f;
    float m_seen = 0.0f;
    int32_t m_delay = -1;
    int32_t m_ahead = 0;
    int32_t m_ran_at = -1;
    int32_t m_runs = 0;
    const char *m_text = nullptr;
    int32_t m_length = -1;
    int16_t m_short = 0;
    int8_t m_byte = 0;
    int32_t m_sum = 0;
};

} // namespace

extern "C" CLOCK_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {
    if (index != 0) {
        return 0;
    }
    properties->name = "zr_Clock";
    properties->id = "zr_Clock";
    properties->about = "What a module sees of the host's clocks";
    return 1;
}

extern "C" CLOCK_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback,
                                                 int32_t host_handle) {
    if (index != 0) {
        return nullptr;
    }
    try {
        switch (kind) {
        case SE_KIND_AUDIO: return (new Clock(callback, host_handle))->GetRecord();
        case SE_KIND_GUI: return (new SEGUI_base(callback, host_handle))->GetRecord();
        default: return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
}
