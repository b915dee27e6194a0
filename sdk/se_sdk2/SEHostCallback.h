/* The host callback: the one function through which an instance, of either side, calls its host.
 *
 * It is given to makeModule and kept by the instance as `seaudioMaster`. The first argument is
 * always the calling instance's own record (an SEModuleRecord on the audio side, an SEGuiRecord on
 * the user-interface side), so the host knows which instance calls. The result is a 32-bit word on
 * the real host; for some opcodes it carries an address (AM_PIN_BUFFER, GAM_GET_PIN_TEXT), so it is
 * as wide as an address. The user-interface dispatcher entry has this very shape. */
#ifndef SE_SDK2_SEHOSTCALLBACK_H
#define SE_SDK2_SEHOSTCALLBACK_H

#include "se_call.h"

typedef intptr_t(SE_CALL *SEHostCallback)(void *record, int32_t opcode, int32_t index, int32_t value, void *pointer,
                                          float option);

#ifdef __cplusplus
/* The host callback as the audio side's CallHost calls it. A host's callback is a C function and
 * throws nothing back into a module, so the framework calls it as one: no handler has to stay on
 * the stack around a host call, and a process function that ends in its host call hands it on as
 * a jump. A host written in C++ declares its callback noexcept. */
typedef intptr_t(SE_CALL *SEHostCallbackNoThrow)(void *record, int32_t opcode, int32_t index, int32_t value,
                                                 void *pointer, float option) noexcept;
#endif

#endif
