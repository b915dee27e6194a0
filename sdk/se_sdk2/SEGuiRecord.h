/* SEGuiRecord: the record through which the host reaches a user-interface-side instance, and
 * SEPoint, the point that dispatcher opcodes 3 to 5 carry.
 *
 * The record is a member of its SEGUI_base and lives exactly as long as it; no field changes after
 * construction. makeModule (kind 2) returns the record's own address. */
#ifndef SE_SDK2_SEGUIRECORD_H
#define SE_SDK2_SEGUIRECORD_H

#include "SEHostCallback.h"
#include "se_call.h"

#define SE_GUI_RECORD_MAGIC 0x5345504Du /* bytes in memory: 4D 50 45 53, "MPES" */

/* The user-interface dispatcher entry has the shape of the host callback: record first. */
typedef SEHostCallback SEGuiDispatcherFunction;

typedef struct SEGuiRecord {
    uint32_t magic;                     /* SE_GUI_RECORD_MAGIC */
    int32_t version;                    /* 1 */
    SEGuiDispatcherFunction dispatcher; /* GuiDispatcher */
    int32_t host_handle;                /* makeModule's fourth argument; never read again */
    void *instance;                     /* the owning SEGUI_base */
    int32_t reserved[5];                /* all 0 */
} SEGuiRecord;

SE_CHECK_OFFSET(SEGuiRecord, magic, 0);
SE_CHECK_OFFSET(SEGuiRecord, version, 4);
SE_CHECK_OFFSET(SEGuiRecord, dispatcher, 8);
SE_CHECK_OFFSET(SEGuiRecord, host_handle, 12);
SE_CHECK_OFFSET(SEGuiRecord, instance, 16);
SE_CHECK_OFFSET(SEGuiRecord, reserved, 20);
SE_CHECK_SIZE(SEGuiRecord, 40);
SE_CHECK_STANDARD_LAYOUT(SEGuiRecord);

/* Built by the dispatcher from its index (x) and value (y) arguments; handed on by value. */
typedef struct SEPoint {
    int32_t x;
    int32_t y;
} SEPoint;

SE_CHECK_OFFSET(SEPoint, x, 0);
SE_CHECK_OFFSET(SEPoint, y, 4);
SE_CHECK_SIZE(SEPoint, 8);
SE_CHECK_STANDARD_LAYOUT(SEPoint);

#endif
