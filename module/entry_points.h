// The two functions the library exports. Nothing else leaves the library.
#ifndef TEXTSTASH_ENTRY_POINTS_H
#define TEXTSTASH_ENTRY_POINTS_H

#include "se_protocol.h"

#if defined(_WIN32)
#define TEXTSTASH_EXPORT /* the .def file of se_sdk2_add_module names them */
#else
#define TEXTSTASH_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Writes common_word for every index; for index 0 also the module's name, id, about text and
// its two property words, and answers 1. Any other index answers 0.
TEXTSTASH_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, SEModuleProperties *properties);
// Kind 1: a new audio-side instance (its SEModuleRecord); kind 2: a new user-interface instance
// (its SEGuiRecord); null for any other kind or index, and when the instance cannot be made.
TEXTSTASH_EXPORT void *SE_CALL makeModule(int32_t index, int32_t kind, SEHostCallback callback, int32_t host_handle);
}

#endif
