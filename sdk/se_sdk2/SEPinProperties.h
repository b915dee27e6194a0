/* SEPinProperties: one pin description, as the module's GetPinProperties fills it.
 *
 * The host passes its own record with DM_GET_PIN_PROPERTIES and the library does not clear it;
 * the base Open passes a record of its own that it clears first. */
#ifndef SE_SDK2_SEPINPROPERTIES_H
#define SE_SDK2_SEPINPROPERTIES_H

#include "se_call.h"

/* Pin flags (bits of `flags`). */
enum {
    IO_REPEAT_LAST = 0x8,        /* on the last description: leftover host pins get its data type */
    IO_PRIVATE = 0x100,          /* releases a pin from the patch-store condition */
    IO_UI_COMMUNICATION = 0x400, /* a user-interface pin: no audio-side pin unless IO_UI_ALSO_AUDIO */
    IO_UI_ALSO_AUDIO = 0x8000,   /* a user-interface pin that has an audio-side pin too */
    IO_PATCH_STORE = 0x10000     /* subject to the patch-store condition */
};

/* Directions. */
enum { DR_IN = 0, DR_OUT = 1 };

/* Data types (`datatype`, SEPin::m_datatype). Values 2, 3 and 7 have no name. */
enum {
    DT_INT16 = 0,
    DT_TEXT = 1,
    DT_INT8 = 4,
    DT_FSAMPLE = 5, /* a sample pin: its value is the address of an array of 32-bit floats */
    DT_FLOAT = 6,
    DT_INT32 = 8
};

typedef struct SEPinProperties {
    void *value_address; /* module variable holding the pin's value, or null */
    int32_t direction;   /* DR_IN or DR_OUT */
    int32_t datatype;    /* a DT_ value */
    const char *name;    /* zero-terminated constant that outlives the instance */
    int32_t reserved_16; /* neither written nor read by the library */
    int32_t reserved_20;
    int32_t flags; /* IO_ bits */
    int32_t reserved_28;
} SEPinProperties;

SE_CHECK_OFFSET(SEPinProperties, value_address, 0);
SE_CHECK_OFFSET(SEPinProperties, direction, 4);
SE_CHECK_OFFSET(SEPinProperties, datatype, 8);
SE_CHECK_OFFSET(SEPinProperties, name, 12);
SE_CHECK_OFFSET(SEPinProperties, reserved_16, 16);
SE_CHECK_OFFSET(SEPinProperties, reserved_20, 20);
SE_CHECK_OFFSET(SEPinProperties, flags, 24);
SE_CHECK_OFFSET(SEPinProperties, reserved_28, 28);
SE_CHECK_SIZE(SEPinProperties, 32);
SE_CHECK_STANDARD_LAYOUT(SEPinProperties);

#endif
