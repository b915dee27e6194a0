/* SEEvent: an event, exchanged in both directions.
 *
 * The module hands events to the host with AM_ADD_EVENT, in storage that lives only for that call
 * (the host copies it); the host delivers them through the event entry when its sample clock has
 * reached `time_stamp`. */
#ifndef SE_SDK2_SEEVENT_H
#define SE_SDK2_SEEVENT_H

#include "se_call.h"

/* Event types. Type 2 has no name: HandleEvent hands it to OnEventType2. Type 6 is ignored. */
enum {
    EVT_PIN_STATUS = 0,   /* pin `ptr_value` receives the status `int_value` */
    EVT_RUN_FUNCTION = 21 /* runs the member operation named by `ptr_value`; made by ScheduleFunction */
};

typedef struct SEEvent {
    uint32_t time_stamp; /* sample clock at which the event applies */
    int32_t event_type;
    int32_t int_value;
    int32_t int_value2;
    intptr_t ptr_value; /* a pin index, or a member-operation word; address-wide on 64-bit */
    int32_t reserved;   /* 0 in every event the library builds; never read */
} SEEvent;

SE_CHECK_OFFSET(SEEvent, time_stamp, 0);
SE_CHECK_OFFSET(SEEvent, event_type, 4);
SE_CHECK_OFFSET(SEEvent, int_value, 8);
SE_CHECK_OFFSET(SEEvent, int_value2, 12);
SE_CHECK_OFFSET(SEEvent, ptr_value, 16);
SE_CHECK_OFFSET(SEEvent, reserved, 20);
SE_CHECK_SIZE(SEEvent, 24);
SE_CHECK_STANDARD_LAYOUT(SEEvent);

#endif
