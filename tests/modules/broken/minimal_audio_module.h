// A minimal audio module library written straight on the host protocol, for the validator's audio
// checks: the module "broken_test" with a sample input IN and a sample output OUT, whose process
// function writes half the input to the output, sample for sample. Its buffers are asked for
// (AM_PIN_BUFFER) when it opens and kept for its life. Built with `AudioCorrect` it keeps every
// rule (good_audio.cpp); every broken_audio library derives a fault from it that changes the
// process step, and so breaks one rule.
//
// The user-interface side is minimal_module.h's: it is told of no pin of this module.
#ifndef TESTS_VALIDATOR_MINIMAL_AUDIO_MODULE_H
#define TESTS_VALIDATOR_MINIMAL_AUDIO_MODULE_H

#include "minimal_module.h"

namespace minimal {

enum { PIN_IN = 0, PIN_OUT = 1 };

inline bool describeAudioPin(int32_t index, SEPinProperties &properties) {
    if (index != PIN_IN && index != PIN_OUT) {
        return false;
    }
    properties.value_address = nullptr;
    properties.direction = index == PIN_IN ? DR_IN : DR_OUT;
    properties.datatype = DT_FSAMPLE;
    properties.name = index == PIN_IN ? "IN" : "OUT";
    properties.flags = 0;
    return true;
}

struct AudioCorrect : Correct {
    static bool describePin(int32_t index, SEPinProperties &properties) { return describeAudioPin(index, properties); }
    // The samples [offset, offset + frames) of the block; `in` and `out` are the buffers' starts.
    static void process(float *in, float *out, int32_t offset, int32_t frames) {
        for (int32_t i = offset; i < offset + frames; ++i) {
            out[i] = in[i] * 0.5f;
        }
    }
};

template <class Fault> class AudioPins {
  public:
    AudioPins(SEHostCallback host, int32_t host_handle) : m_host(host) {
        std::memset(&m_record, 0, sizeof m_record);
        m_record.magic = SE_MODULE_RECORD_MAGIC;
        m_record.version = 1;
        m_record.host_handle = host_handle;
        m_record.instance = this;
        m_record.dispatcher = &AudioPins::Dispatcher;
        m_record.process_function = &AudioPins::Process;
        m_record.event_function = &AudioPins::Event;
        m_member.function = &AudioPins::Process;
        m_member.adjustment = 0;
    }
    AudioPins(const AudioPins &) = delete;
    AudioPins &operator=(const AudioPins &) = delete;

    SEModuleRecord *record() { return &m_record; }
    intptr_t callHost(int32_t opcode, int32_t index = 0) { return m_host(&m_record, opcode, index, 0, nullptr, 0.0f); }

  private:
    static AudioPins &from(SEModuleRecord *record) { return *static_cast<AudioPins *>(record->instance); }

    static intptr_t SE_CALL Dispatcher(SEModuleRecord *record, int32_t opcode, int32_t index, int32_t, void *pointer,
                                       float) {
        AudioPins &self = from(record);
        switch (static_cast<uint32_t>(opcode)) {
        case DM_OPEN:
            // Both pins are audio-side pins 0 and 1, when the host holds them.
            if (self.callHost(AM_PIN_COUNT) >= 2) {
                self.m_in = reinterpret_cast<float *>(self.callHost(AM_PIN_BUFFER, PIN_IN));
                self.m_out = reinterpret_cast<float *>(self.callHost(AM_PIN_BUFFER, PIN_OUT));
            }
            Fault::opened(self);
            return 0;
        case DM_CLOSE:
            self.~AudioPins();
            std::free(&self);
            return 1;
        case DM_GET_PIN_PROPERTIES:
            return pointer != nullptr && Fault::describePin(index, *static_cast<SEPinProperties *>(pointer)) ? 1 : 0;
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
        AudioPins &self = *static_cast<AudioPins *>(instance);
        if (self.m_in != nullptr && self.m_out != nullptr) {
            Fault::process(self.m_in, self.m_out, offset, frames);
        }
    }

    // Statuses of the sample pins change nothing here.
    static void SE_CALL Event(void *, SEEvent *) {}

    SEModuleRecord m_record;
    SEHostCallback m_host;
    SEProcessMember m_member;
    float *m_in = nullptr;
    float *m_out = nullptr;
    static inline SEProcessMemberInfo s_member_info{};
};

template <class Fault> void *makeAudioModule(int32_t index, int32_t kind, SEHostCallback host, int32_t host_handle) {
    if (index != 0) {
        return nullptr;
    }
    if (kind == SE_KIND_AUDIO) {
        return make<Fault, AudioPins<Fault>>(host, host_handle);
    }
    if (kind == SE_KIND_GUI) {
        return make<Fault, GuiSide<Fault>>(host, host_handle);
    }
    return nullptr;
}

} // namespace minimal

// The two exports of a library made from `Fault`.
#define MINIMAL_AUDIO_EXPORTS(Fault)                                                                                   \
    extern "C" MINIMAL_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {     \
        return minimal::getModuleProperties<Fault>(index, properties);                                                 \
    }                                                                                                                  \
    extern "C" MINIMAL_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback,           \
                                                       int32_t host_handle) {                                          \
        return minimal::makeAudioModule<Fault>(index, kind, callback, host_handle);                                    \
    }

#endif
