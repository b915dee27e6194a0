// The two functions a module library exports, written once for every library of the framework.
//
// A library lists its modules in a table, index 0 first, and defines the exports over it:
//
//     #include "se_module_entry.h"
//
//     namespace {
//     constexpr const char kName[] = "my_module";
//     constexpr se::ModuleEntry kModules[] = {
//         {kName, kName, "my_module: what it does", se::kWordA, se::kWordB,
//          &se::MakeSide<MyAudio>, &se::MakeSide<MyGui>},
//     };
//     } // namespace
//
//     SE_MODULE_ENTRY_POINTS(kModules)
//
// getModuleProperties writes common_word for every index, before the index is looked at, and
// for an index of the table its module's texts and property words, answering 1; any other index
// answers 0. makeModule answers the new side's record for kind 1 (audio side) and kind 2
// (user-interface side), null for any other kind or index, or when the side cannot be made: no
// exception leaves either function. Both have C linkage and the host's calling convention; the
// table is a constant, so nothing runs when the library is loaded.
#ifndef SE_SDK2_SE_MODULE_ENTRY_H
#define SE_SDK2_SE_MODULE_ENTRY_H

#include "SEModuleProperties.h"

#include <cstddef>

#if defined(_WIN32)
#define SE_MODULE_EXPORT /* the .def file of se_sdk2_add_module names them */
#else
#define SE_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace se {

// The three property words of the family's modules. The host interprets them; the library gives
// them no meaning of its own.
constexpr int32_t kCommonWord = 0x8B6;
constexpr int32_t kWordA = 0x200;
constexpr int32_t kWordB = 0x100;

// Makes one side of an instance on the heap and answers its record, or null.
using MakeSideFunction = void *(*)(SEHostCallback callback, int32_t host_handle) noexcept;

// A failed allocation or constructor answers null; `new` has already released the storage when
// the constructor throws, so no half-built instance survives.
template <class Side> void *MakeSide(SEHostCallback callback, int32_t host_handle) noexcept {
    try {
        return (new Side(callback, host_handle))->GetRecord();
    } catch (...) {
        return nullptr;
    }
}

// One module of the library: what getModuleProperties tells of it and how makeModule makes its
// two sides (a null maker: the module has no such side). The texts are constants of the library.
struct ModuleEntry {
    const char *name;
    const char *id;
    const char *about;
    int32_t word_a;
    int32_t word_b;
    MakeSideFunction make_audio;
    MakeSideFunction make_gui;
};

template <std::size_t N>
int32_t ModuleProperties(const ModuleEntry (&modules)[N], int32_t index, SEModuleProperties *properties) noexcept {
    properties->common_word = kCommonWord;
    if (index < 0 || static_cast<std::size_t>(index) >= N) {
        return 0;
    }
    const ModuleEntry &module = modules[index];
    properties->name = module.name;
    properties->id = module.id;
    properties->about = module.about;
    properties->word_b = module.word_b;
    properties->word_a = module.word_a;
    return 1;
}

template <std::size_t N>
void *MakeModule(const ModuleEntry (&modules)[N], int32_t index, int32_t kind, SEHostCallback callback,
                 int32_t host_handle) noexcept {
    if (index < 0 || static_cast<std::size_t>(index) >= N) {
        return nullptr;
    }
    const ModuleEntry &module = modules[index];
    switch (kind) {
    case SE_KIND_AUDIO: return module.make_audio != nullptr ? module.make_audio(callback, host_handle) : nullptr;
    case SE_KIND_GUI: return module.make_gui != nullptr ? module.make_gui(callback, host_handle) : nullptr;
    default: return nullptr;
    }
}

} // namespace se

// Declares the two exports, with C linkage; SE_MODULE_ENTRY_POINTS defines them.
#define SE_MODULE_DECLARE_ENTRY_POINTS                                                                                 \
    extern "C" {                                                                                                       \
    SE_MODULE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties);               \
    SE_MODULE_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback,                    \
                                              int32_t host_handle);                                                    \
    }

// Defines getModuleProperties and makeModule over `modules`, a constant array of se::ModuleEntry.
#define SE_MODULE_ENTRY_POINTS(modules)                                                                                \
    SE_MODULE_DECLARE_ENTRY_POINTS                                                                                     \
    extern "C" {                                                                                                       \
    SE_MODULE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties) {              \
        return se::ModuleProperties(modules, index, properties);                                                       \
    }                                                                                                                  \
    SE_MODULE_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback,                    \
                                              int32_t host_handle) {                                                   \
        return se::MakeModule(modules, index, kind, callback, host_handle);                                            \
    }                                                                                                                  \
    }

#endif
