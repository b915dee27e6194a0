/* The whole host protocol, both sides: records, function types and operation codes. C and C++. */
#ifndef SE_SDK2_SE_PROTOCOL_H
#define SE_SDK2_SE_PROTOCOL_H

#include "SEEvent.h"
#include "SEGuiRecord.h"
#include "SEHostCallback.h"
#include "SEModuleProperties.h"
#include "SEModuleRecord.h"
#include "SEPinProperties.h"
#include "SEProcessMemberInfo.h"
#include "audio_opcodes.h"
#include "gui_opcodes.h"
#include "se_call.h"

#endif
