#include "entry_points.h"

#include "GuiModule.h"
#include "Module.h"

namespace {
constexpr const char kModuleName[] = "zr_TextStash";
constexpr int32_t kCommonWord = 0x8B6;
constexpr int32_t kWordA = 0x200;
constexpr int32_t kWordB = 0x100;
} // namespace

int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {
    properties->common_word = kCommonWord;
    if (index != 0) {
        return 0;
    }
    properties->name = kModuleName;
    properties->id = kModuleName;
    properties->about = kModuleName;
    properties->word_b = kWordB;
    properties->word_a = kWordA;
    return 1;
}

void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback, int32_t host_handle) {
    if (index != 0) {
        return nullptr;
    }
    // A failed allocation or constructor must not reach the host; `new` has already released
    // the storage when the constructor throws.
    try {
        switch (kind) {
        case SE_KIND_AUDIO: return (new Module(callback, host_handle))->GetRecord();
        case SE_KIND_GUI: return (new GuiModule(callback, host_handle))->GetRecord();
        default: return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
}
