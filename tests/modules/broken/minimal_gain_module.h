// A small audio module written straight on the host protocol, for the audio checks that compare
// renders: the module "broken_test" with a sample input IN, a sample output OUT and a float GAIN
// that only the audio side reads (no flags, a value address). OUT is IN delayed by a millisecond
// (the delay in whole samples from the sample rate, at least one) times the gain in force, so the
// output depends on the sample rate, on where in a block a gain change lands and on the stretches
// being processed at their offsets.
//
// Built with `GainCorrect` it keeps every rule (good_gain.cpp): the gain changes at the sample of
// its status event, a gain that is not finite is ignored, one beyond +-4 is clamped and one below
// 1e-6 in size is taken as 0; every rate the host sets is taken, before DM_OPEN and after. Each
// gain_* library derives a fault from it that changes one step.
//
// The user-interface side is minimal_module.h's: it is told of no pin of this module.
#ifndef TESTS_VALIDATOR_MINIMAL_GAIN_MODULE_H
#define TESTS_VALIDATOR_MINIMAL_GAIN_MODULE_H

#include "minimal_module.h"

#include <cmath>

namespace minimal {

enum { GAIN_PIN_IN = 0, GAIN_PIN_OUT = 1, GAIN_PIN_GAIN = 2 };

struct GainCorrect : Correct {
    // The delay line's length; the delay is at most one sample less.
    static constexpr int32_t kLine = 1024;

    static float acceptedGain(float wanted, float kept) {
        if (!std::isfinite(wanted)) {
            return kept;
        }
        if (std::fabs(wanted) < 1e-6f) {
            return 0.0f;
        }
        return std::fmax(-4.0f, std::fmin(4.0f, wanted));
    }
    // DM_SET_SAMPLE_RATE: whether the instance takes the rate (it opened already or not).
    static bool takesRate(bool /*opened*/) { return true; }
    // A status event of GAIN: the gain changes at its sample.
    static bool hearsGainStatus() { return true; }
    // At the start of each block (a call at offset 0), whether the gain is read from the pin.
    static bool readsGainAtBlockStart() { return false; }
    // The first sample of the buffers a process call works on.
    static int32_t firstSample(int32_t offset) { return offset; }
    // One output sample from the delayed input and the gain.
    static float output(float delayed, float gain) { return delayed * gain; }
};

template <class Fault> class GainPins {
  public:
    GainPins(SEHostCallback host, int32_t host_handle) : m_host(host) {
        std::memset(&m_record, 0, sizeof m_record);
        m_record.magic = SE_MODULE_RECORD_MAGIC;
        m_record.version = 1;
        m_record.host_handle = host_handle;
        m_record.instance = this;
        m_record.dispatcher = &GainPins::Dispatcher;
        m_record.process_function = &GainPins::Process;
        m_record.event_function = &GainPins::Event;
        m_member.function = &GainPins::Process;
        m_member.adjustment = 0;
        std::memset(m_line, 0, sizeof m_line);
    }
    GainPins(const GainPins &) = delete;
    GainPins &operator=(const GainPins &) = delete;

    SEModuleRecord *record() { return &m_record; }
    intptr_t callHost(int32_t opcode, int32_t index = 0) { return m_host(&m_record, opcode, index, 0, nullptr, 0.0f); }

    static bool describe(int32_t index, SEPinProperties &properties, float *gain_address) {
        switch (index) {
        case GAIN_PIN_IN:
        case GAIN_PIN_OUT:
            properties.value_address = nullptr;
            properties.direction = index == GAIN_PIN_IN ? DR_IN : DR_OUT;
            properties.datatype = DT_FSAMPLE;
            properties.name = index == GAIN_PIN_IN ? "IN" : "OUT";
            properties.flags = 0;
            return true;
        case GAIN_PIN_GAIN:
            properties.value_address = gain_address;
            properties.direction = DR_IN;
            properties.datatype = DT_FLOAT;
            properties.name = "GAIN";
            properties.flags = 0;
            return true;
        default: return false;
        }
    }

  private:
    static GainPins &from(SEModuleRecord *record) { return *static_cast<GainPins *>(record->instance); }

    void setRate(float rate) {
        if (!(rate > 0.0f) || !std::isfinite(rate)) {
            return;
        }
        const auto samples = static_cast<int32_t>(std::lround(rate / 1000.0f));
        m_delay = samples < 1 ? 1 : (samples > Fault::kLine - 1 ? Fault::kLine - 1 : samples);
    }

    static intptr_t SE_CALL Dispatcher(SEModuleRecord *record, int32_t opcode, int32_t index, int32_t, void *pointer,
                                       float option) {
        GainPins &self = from(record);
        switch (static_cast<uint32_t>(opcode)) {
        case DM_OPEN:
            if (self.callHost(AM_PIN_COUNT) >= 3) {
                self.m_in = reinterpret_cast<float *>(self.callHost(AM_PIN_BUFFER, GAIN_PIN_IN));
                self.m_out = reinterpret_cast<float *>(self.callHost(AM_PIN_BUFFER, GAIN_PIN_OUT));
            }
            self.m_gain = Fault::acceptedGain(self.m_gain_pin, 1.0f);
            self.m_opened = true;
            return 0;
        case DM_SET_SAMPLE_RATE:
            if (Fault::takesRate(self.m_opened)) {
                self.setRate(option);
            }
            return 0;
        case DM_CLOSE:
            self.~GainPins();
            std::free(&self);
            return 1;
        case DM_GET_PIN_PROPERTIES:
            return pointer != nullptr && describe(index, *static_cast<SEPinProperties *>(pointer), &self.m_gain_pin)
                       ? 1
                       : 0;
        case 13:
            s_member_info.word0 = 1;
            s_member_info.word1 = 8;
            s_member_info.member = &self.m_member;
            s_member_info.word3 = 1002;
            return reinterpret_cast<intptr_t>(&s_member_info);
        default: return 0;
        }
    }

    static void SE_CALL Process(void *instance, int32_t offset, int32_t frames) {
        GainPins &self = *static_cast<GainPins *>(instance);
        if (self.m_in == nullptr || self.m_out == nullptr) {
            return;
        }
        if (offset == 0 && Fault::readsGainAtBlockStart()) {
            self.m_gain = Fault::acceptedGain(self.m_gain_pin, self.m_gain);
        }
        const int32_t first = Fault::firstSample(offset);
        for (int32_t i = first; i < first + frames; ++i) {
            self.m_line[self.m_write] = self.m_in[i];
            const int32_t read = (self.m_write + Fault::kLine - self.m_delay) % Fault::kLine;
            self.m_out[i] = Fault::output(self.m_line[read], self.m_gain);
            self.m_write = (self.m_write + 1) % Fault::kLine;
        }
    }

    static void SE_CALL Event(void *instance, SEEvent *event) {
        GainPins &self = *static_cast<GainPins *>(instance);
        if (event->event_type == EVT_PIN_STATUS && event->ptr_value == GAIN_PIN_GAIN && Fault::hearsGainStatus()) {
            self.m_gain = Fault::acceptedGain(self.m_gain_pin, self.m_gain);
        }
    }

    SEModuleRecord m_record;
    SEHostCallback m_host;
    SEProcessMember m_member;
    float *m_in = nullptr;
    float *m_out = nullptr;
    float m_gain_pin = 1.0f; // the host writes GAIN here
    float m_gain = 1.0f;     // the gain in force
    bool m_opened = false;
    int32_t m_delay = 44;
    int32_t m_write = 0;
    float m_line[Fault::kLine];
    static inline SEProcessMemberInfo s_member_info{};
};

template <class Fault> void *makeGainModule(int32_t index, int32_t kind, SEHostCallback host, int32_t host_handle) {
    if (index != 0) {
        return nullptr;
    }
    if (kind == SE_KIND_AUDIO) {
        return make<Fault, GainPins<Fault>>(host, host_handle);
    }
    if (kind == SE_KIND_GUI) {
        return make<Fault, GuiSide<Fault>>(host, host_handle);
    }
    return nullptr;
}

} // namespace minimal

// The two exports of a library made from `Fault`.
#define MINIMAL_GAIN_EXPORTS(Fault)                                                                                    \
    extern "C" MINIMAL_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {     \
        return minimal::getModuleProperties<Fault>(index, properties);                                                 \
    }                                                                                                                  \
    extern "C" MINIMAL_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback,           \
                                                       int32_t host_handle) {                                          \
        return minimal::makeGainModule<Fault>(index, kind, callback, host_handle);                                     \
    }

#endif
