// The two functions the library exports. Nothing else leaves the library.
//
// getModuleProperties writes common_word for every index; for index 0 also the module's name, id,
// about text and its two property words, and answers 1. Any other index answers 0.
// makeModule, kind 1: a new audio-side instance (its SEModuleRecord); kind 2: a new user-interface
// instance (its SEGuiRecord); null for any other kind or index, and when the instance cannot be
// made.
#ifndef TEXTSTASH_ENTRY_POINTS_H
#define TEXTSTASH_ENTRY_POINTS_H

#include "se_module_entry.h"
#include "se_protocol.h"

SE_MODULE_DECLARE_ENTRY_POINTS

#endif
