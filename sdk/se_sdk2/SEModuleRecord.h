/* SEModuleRecord: the record through which the host reaches an audio-side instance.
 *
 * It lies inside the instance (SEModule_base::m_record), is complete when makeModule returns its
 * address, and lives exactly as long as the instance. After construction only `process_function`
 * changes. */
#ifndef SE_SDK2_SEMODULERECORD_H
#define SE_SDK2_SEMODULERECORD_H

#include "SEEvent.h"
#include "se_call.h"

#define SE_MODULE_RECORD_MAGIC 0x5345504Cu /* 'SEPL', bytes in memory: 4C 50 45 53 */

struct SEModuleRecord;

/* Dispatcher entry: forwards (opcode, index, value, pointer, option) unchanged to the instance's
 * Dispatch and returns its result unchanged. The result of opcode 13 is an address. */
typedef intptr_t(SE_CALL *SEDispatcherFunction)(struct SEModuleRecord *record, int32_t opcode, int32_t index,
                                                int32_t value, void *pointer, float option);

/* Process entry: called by the host with the address held in `instance`. The block position and
 * the number of sample frames are the host's; no process function of this library reads them. */
typedef void(SE_CALL *SEProcessFunction)(void *instance, int32_t buffer_offset, int32_t sample_frames);

/* Event entry: called by the host when its sample clock has reached the event's time stamp. */
typedef void(SE_CALL *SEEventFunction)(void *instance, struct SEEvent *event);

typedef struct SEModuleRecord {
    uint32_t magic;                     /* SE_MODULE_RECORD_MAGIC */
    int32_t version;                    /* 1 */
    int32_t host_handle;                /* makeModule's fourth argument; never read by the library */
    void *instance;                     /* the SEModule_base that holds this record */
    int32_t reserved1;                  /* 0 */
    SEDispatcherFunction dispatcher;    /* the dispatcher entry */
    SEProcessFunction process_function; /* current process entry; host re-reads it after AM_PROCESS_FUNCTION_CHANGED */
    SEEventFunction event_function;     /* the event entry */
    int32_t reserved2[4];               /* all 0 */
} SEModuleRecord;

SE_CHECK_OFFSET(SEModuleRecord, magic, 0);
SE_CHECK_OFFSET(SEModuleRecord, version, 4);
SE_CHECK_OFFSET(SEModuleRecord, host_handle, 8);
SE_CHECK_OFFSET(SEModuleRecord, instance, 12);
SE_CHECK_OFFSET(SEModuleRecord, reserved1, 16);
SE_CHECK_OFFSET(SEModuleRecord, dispatcher, 20);
SE_CHECK_OFFSET(SEModuleRecord, process_function, 24);
SE_CHECK_OFFSET(SEModuleRecord, event_function, 28);
SE_CHECK_OFFSET(SEModuleRecord, reserved2, 32);
SE_CHECK_SIZE(SEModuleRecord, 48);
SE_CHECK_STANDARD_LAYOUT(SEModuleRecord);

#endif
