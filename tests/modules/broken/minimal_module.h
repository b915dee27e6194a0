// A minimal module library written straight on the host protocol, for the validator's own tests.
//
// One module, "broken_test", at index 0, with two user-interface pins: LEVEL, a float, and LABEL,
// a text kept in the patch. Its audio side answers the dispatcher, process and event entries as
// the host expects and sets up no pin of its own; its user-interface side reads the value of each
// of its pins that the host tells it of. Built with `Correct` it keeps every rule
// (good_minimal.cpp). Every other library in this folder derives a Fault from `Correct` that
// changes one step, and so breaks one rule.
//
// No C++ runtime beyond the C heap and placement new: nothing here throws, and a Windows build
// needs no DLL beyond Windows' own.
#ifndef TESTS_VALIDATOR_MINIMAL_MODULE_H
#define TESTS_VALIDATOR_MINIMAL_MODULE_H

#include "se_protocol.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(_WIN32)
#define MINIMAL_EXPORT __declspec(dllexport)
#else
#define MINIMAL_EXPORT __attribute__((visibility("default")))
#endif

namespace minimal {

constexpr const char kModuleName[] = "broken_test";
constexpr const char kAbout[] = "A minimal module for the validator's own tests";
enum { PIN_LEVEL = 0, PIN_LABEL = 1 };

// The module's own pins. Both belong to the user-interface side, so neither has a value address.
inline bool describeOwnPin(int32_t index, SEPinProperties &properties) {
    switch (index) {
    case PIN_LEVEL:
        properties.value_address = nullptr;
        properties.direction = DR_IN;
        properties.datatype = DT_FLOAT;
        properties.name = "LEVEL";
        properties.flags = IO_UI_COMMUNICATION;
        return true;
    case PIN_LABEL:
        properties.value_address = nullptr;
        properties.direction = DR_IN;
        properties.datatype = DT_TEXT;
        properties.name = "LABEL";
        properties.flags = IO_UI_COMMUNICATION | IO_PATCH_STORE;
        return true;
    default: return false;
    }
}

// Every step a fault may change, each as the host protocol wants it.
struct Correct {
    static constexpr uint32_t kAudioMagic = SE_MODULE_RECORD_MAGIC;

    // getModuleProperties: the one module is at index 0.
    static bool answersModule(int32_t index) { return index == 0; }
    // makeModule: which kinds make an audio-side instance.
    static bool makesAudio(int32_t kind) { return kind == SE_KIND_AUDIO; }
    // DM_GET_PIN_PROPERTIES: true exactly for the pins described, and then only written.
    static bool describePin(int32_t index, SEPinProperties &properties) { return describeOwnPin(index, properties); }

    // makeModule has been asked for an instance of `kind`, before it makes one: no host call.
    static void making(SEHostCallback, int32_t) {}
    // An instance of either side has been made, or is about to be destroyed (its record).
    static void made(void *) {}
    static void closing(void *) {}
    // The record every host call of an instance carries: its own.
    static void *callbackRecord(void *own) { return own; }

    // The end of a user-interface instance's construction, still inside makeModule: no host call.
    template <class Gui> static void guiConstructed(Gui &) {}
    // DM_OPEN, after the pin count has been asked.
    template <class Audio> static void opened(Audio &) {}
    // The process entry, once a block.
    template <class Audio> static void processed(Audio &) {}
    // The same, with the frames of the call.
    template <class Audio> static void processedFrames(Audio &, int32_t) {}
    // Dispatcher opcodes that the protocol does not define: answer 0, do nothing.
    template <class Audio> static intptr_t unknownAudioOpcode(Audio &, int32_t) { return 0; }
    // The same with the call's other arguments; by default the one above.
    template <class Fault, class Audio>
    static intptr_t unknownAudioCall(Audio &audio, int32_t opcode, int32_t, int32_t, void *) {
        return Fault::unknownAudioOpcode(audio, opcode);
    }
    template <class Gui> static intptr_t unknownGuiOpcode(Gui &, int32_t) { return 0; }
    // GDM_PIN_VALUE_CHANGED: read the new value of the pin, if it is one of the module's own.
    template <class Gui> static void pinNotice(Gui &gui, int32_t pin) { gui.readOwnPin(pin); }
};

template <class Fault> class AudioSide {
  public:
    AudioSide(SEHostCallback host, int32_t host_handle) : m_host(host) {
        std::memset(&m_record, 0, sizeof m_record);
        m_record.magic = Fault::kAudioMagic;
        m_record.version = 1;
        m_record.host_handle = host_handle;
        m_record.instance = this;
        m_record.dispatcher = &AudioSide::Dispatcher;
        m_record.process_function = &AudioSide::Process;
        m_record.event_function = &AudioSide::Event;
        m_member.function = &AudioSide::Process;
        m_member.adjustment = 0;
    }
    AudioSide(const AudioSide &) = delete;
    AudioSide &operator=(const AudioSide &) = delete;

    SEModuleRecord *record() { return &m_record; }
    intptr_t callHost(int32_t opcode, int32_t index = 0, int32_t value = 0, void *pointer = nullptr) {
        return callHostWith(Fault::callbackRecord(&m_record), opcode, index, value, pointer);
    }
    intptr_t callHostWith(void *record, int32_t opcode, int32_t index = 0, int32_t value = 0, void *pointer = nullptr) {
        return m_host(record, opcode, index, value, pointer, 0.0f);
    }

  private:
    static AudioSide &from(SEModuleRecord *record) { return *static_cast<AudioSide *>(record->instance); }

    static intptr_t SE_CALL Dispatcher(SEModuleRecord *record, int32_t opcode, int32_t index, int32_t value,
                                       void *pointer, float) {
        AudioSide &self = from(record);
        // Compared as unsigned, as the host does: a negative opcode is one above 13.
        switch (static_cast<uint32_t>(opcode)) {
        case DM_OPEN:
            // The pin count the host holds; every pin of this module belongs to the user-interface
            // side, so there is nothing to set up with it.
            self.callHost(AM_PIN_COUNT);
            Fault::opened(self);
            return 0;
        case DM_CLOSE:
            Fault::closing(&self.m_record);
            self.~AudioSide();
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
        default:
            // 2, 3 (sample rate, block size): this module keeps neither; 4, 5, 8, 9, 11, 12 do
            // nothing here; 7 and 10 are never sent to an audio-side instance.
            return static_cast<uint32_t>(opcode) > 13
                       ? Fault::template unknownAudioCall<Fault>(self, opcode, index, value, pointer)
                       : 0;
        }
    }

    static void SE_CALL Process(void *instance, int32_t, int32_t frames) {
        Fault::processed(*static_cast<AudioSide *>(instance));
        Fault::processedFrames(*static_cast<AudioSide *>(instance), frames);
    }

    // No pin of this module has an audio-side value, so no event concerns it.
    static void SE_CALL Event(void *, SEEvent *) {}

    SEModuleRecord m_record;
    SEHostCallback m_host;
    SEProcessMember m_member;
    // Dispatcher opcode 13 answers this one record for every instance of the library.
    static inline SEProcessMemberInfo s_member_info{};
};

template <class Fault> class GuiSide {
  public:
    GuiSide(SEHostCallback host, int32_t host_handle) : m_host(host) {
        std::memset(&m_record, 0, sizeof m_record);
        m_record.magic = SE_GUI_RECORD_MAGIC;
        m_record.version = 1;
        m_record.dispatcher = &GuiSide::Dispatcher;
        m_record.host_handle = host_handle;
        m_record.instance = this;
        Fault::guiConstructed(*this);
    }
    GuiSide(const GuiSide &) = delete;
    GuiSide &operator=(const GuiSide &) = delete;

    SEGuiRecord *record() { return &m_record; }
    intptr_t callHost(int32_t opcode, int32_t index = 0, int32_t value = 0, void *pointer = nullptr) {
        return callHostWith(Fault::callbackRecord(&m_record), opcode, index, value, pointer);
    }
    intptr_t callHostWith(void *record, int32_t opcode, int32_t index = 0, int32_t value = 0, void *pointer = nullptr) {
        return m_host(record, opcode, index, value, pointer, 0.0f);
    }
    std::size_t labelLength() const { return m_label_length; }

    // Reads what the host now holds for one of the module's pins; any other pin is not its own.
    void readOwnPin(int32_t pin) {
        if (pin == PIN_LEVEL) {
            m_level = readFloat(pin);
        } else if (pin == PIN_LABEL) {
            // The host's bytes are readable only during the call: only their length is kept.
            const auto *text = reinterpret_cast<const char *>(callHost(GAM_GET_PIN_TEXT, pin));
            m_label_length = text != nullptr ? std::strlen(text) : 0;
        }
    }
    float readFloat(int32_t pin) {
        float value = 0.0f;
        callHost(GAM_GET_PIN_VALUE, pin, 0, &value);
        return value;
    }

  private:
    static intptr_t SE_CALL Dispatcher(void *record, int32_t opcode, int32_t index, int32_t, void *, float) {
        GuiSide &self = *static_cast<GuiSide *>(static_cast<SEGuiRecord *>(record)->instance);
        switch (opcode) {
        case GDM_CLOSE:
            Fault::closing(&self.m_record);
            self.~GuiSide();
            std::free(&self);
            return 1;
        case GDM_PIN_VALUE_CHANGED: Fault::pinNotice(self, index); return 0;
        default:
            // GDM_START and opcodes 2 to 12 need nothing of this module; 10 answers false.
            return opcode < 0 || opcode > 12 ? Fault::unknownGuiOpcode(self, opcode) : 0;
        }
    }

    SEGuiRecord m_record;
    SEHostCallback m_host;
    float m_level = 0.0f;
    std::size_t m_label_length = 0;
};

// A new instance on the C heap, or null when there is no memory for one.
template <class Fault, class Side> void *make(SEHostCallback host, int32_t host_handle) {
    void *memory = std::malloc(sizeof(Side));
    if (memory == nullptr) {
        return nullptr;
    }
    Side *side = new (memory) Side(host, host_handle);
    Fault::made(side->record());
    return side->record();
}

template <class Fault> int32_t getModuleProperties(int32_t index, SEModuleProperties *properties) {
    if (!Fault::answersModule(index)) {
        return 0;
    }
    properties->name = kModuleName;
    properties->id = kModuleName;
    properties->about = kAbout;
    // The host's presentation words, as zr_TextStash gives them.
    properties->word_a = 0x200;
    properties->word_b = 0x100;
    properties->common_word = 0x8B6;
    return 1;
}

template <class Fault> void *makeModule(int32_t index, int32_t kind, SEHostCallback host, int32_t host_handle) {
    if (index != 0) {
        return nullptr;
    }
    Fault::making(host, kind);
    if (Fault::makesAudio(kind)) {
        return make<Fault, AudioSide<Fault>>(host, host_handle);
    }
    if (kind == SE_KIND_GUI) {
        return make<Fault, GuiSide<Fault>>(host, host_handle);
    }
    return nullptr;
}

} // namespace minimal

#endif
