/* SEModuleProperties and the two functions a module library exports.
 *
 * The host asks getModuleProperties for index 0, 1, ... until the answer is 0 (false), then calls
 * makeModule for each instance it wants: kind 1 answers the address of an audio-side
 * SEModuleRecord, kind 2 that of a user-interface SEGuiRecord, anything else null. */
#ifndef SE_SDK2_SEMODULEPROPERTIES_H
#define SE_SDK2_SEMODULEPROPERTIES_H

#include "SEHostCallback.h"
#include "se_call.h"

/* The record the host owns; getModuleProperties writes these six words and nothing beyond. */
typedef struct SEModuleProperties {
    const char *name; /* constant text, valid while the library is loaded */
    const char *id;
    const char *about;
    int32_t word_a; /* interpreted by the host */
    int32_t word_b;
    int32_t common_word; /* written for every index, before the index is looked at */
} SEModuleProperties;

SE_CHECK_OFFSET(SEModuleProperties, name, 0);
SE_CHECK_OFFSET(SEModuleProperties, id, 4);
SE_CHECK_OFFSET(SEModuleProperties, about, 8);
SE_CHECK_OFFSET(SEModuleProperties, word_a, 12);
SE_CHECK_OFFSET(SEModuleProperties, word_b, 16);
SE_CHECK_OFFSET(SEModuleProperties, common_word, 20);
SE_CHECK_SIZE(SEModuleProperties, 24);
SE_CHECK_STANDARD_LAYOUT(SEModuleProperties);

enum { SE_KIND_AUDIO = 1, SE_KIND_GUI = 2 };

/* Answers non-zero when `index` names a module; the truth value is a full 32-bit word. */
typedef int32_t(SE_CALL *SEGetModulePropertiesFunction)(int32_t index, SEModuleProperties *properties);

/* Answers the new instance's record address, or null (no such module or kind, or failure). */
typedef void *(SE_CALL *SEMakeModuleFunction)(int32_t index, int32_t kind, SEHostCallback callback,
                                              int32_t host_handle);

#define SE_EXPORT_GET_MODULE_PROPERTIES "getModuleProperties"
#define SE_EXPORT_MAKE_MODULE "makeModule"

#endif
