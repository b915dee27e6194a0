// The library's two exports, with C linkage (se_sdk2_add_module exports these and nothing else).
#include "AudioModule.h"
#include "GuiModule.h"

#if defined(_WIN32)
#define MODULE_EXPORT /* the .def file of se_sdk2_add_module names them */
#else
#define MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace {
constexpr const char kName[] = "@NAME@";
// The three property words: the host application reads them (to place and show the module); the
// library gives them no meaning of its own. These are the values of the family's modules.
constexpr int32_t kWordA = 0x200;
constexpr int32_t kWordB = 0x100;
constexpr int32_t kCommonWord = 0x8B6;
} // namespace

extern "C" {

// Index 0 is the library's one module; any other index answers 0. common_word is written for
// every index, before the index is looked at.
MODULE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {
    properties->common_word = kCommonWord;
    if (index != 0) {
        return 0;
    }
    properties->name = kName;
    properties->id = kName;
    properties->about = "@NAME@: a stereo gain, smoothed";
    properties->word_a = kWordA;
    properties->word_b = kWordB;
    return 1;
}

// Kind 1: a new audio side; kind 2: a new user-interface side; null otherwise. No exception may
// reach the host.
MODULE_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback, int32_t host_handle) {
    if (index != 0) {
        return nullptr;
    }
    try {
        switch (kind) {
        case SE_KIND_AUDIO: return (new AudioModule(callback, host_handle))->GetRecord();
        case SE_KIND_GUI: return (new GuiModule(callback, host_handle))->GetRecord();
        default: return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
}
}
