// The library's two exports: zr_Fader is its one module.
#include "Fader.h"
#include "FaderGui.h"

#include "se_protocol.h"

#if defined(_WIN32)
#define ZR_FADER_EXPORT /* the .def file of se_sdk2_add_module names them */
#else
#define ZR_FADER_EXPORT __attribute__((visibility("default")))
#endif

namespace {
constexpr const char kName[] = "zr_Fader";
// The three property words: the host interprets them (the library gives them no meaning of its
// own). These are the values of the family's modules.
constexpr int32_t kCommonWord = 0x8B6;
constexpr int32_t kWordA = 0x200;
constexpr int32_t kWordB = 0x100;
} // namespace

extern "C" {

ZR_FADER_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {
    properties->common_word = kCommonWord;
    if (index != 0) {
        return 0;
    }
    properties->name = kName;
    properties->id = kName;
    properties->about = "zr_Fader: a stereo fader with a level in decibels and a mute that ramps";
    properties->word_a = kWordA;
    properties->word_b = kWordB;
    return 1;
}

ZR_FADER_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback, int32_t host_handle) {
    if (index != 0) {
        return nullptr;
    }
    // Nothing may unwind into the host: a failed allocation answers null.
    try {
        switch (kind) {
        case SE_KIND_AUDIO: return (new Fader(callback, host_handle))->GetRecord();
        case SE_KIND_GUI: return (new FaderGui(callback, host_handle))->GetRecord();
        default: return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
}

} // extern "C"
