/* Operation codes of the user-interface side.
 *
 * GDM_: host to module, through SEGuiRecord::dispatcher. Opcodes 0 to 12 reach SEGUI_base's
 * operations; any other (negative ones too) does nothing and answers 0. Unnamed codes:
 *   2 (index, pointer)                 OnHostOpcode2(index, pointer)
 *   3, 4, 5 (index, value, pointer, option)  OnHostOpcodeN(pointer, option, SEPoint{index, value})
 *   6 (index, value, pointer)          OnHostOpcode6(value, index, pointer): value first
 *   8, 9 (pointer)                     OnHostOpcode8/9(pointer)
 *   10                                 OnHostOpcode10(); answers 1 if it says true, else 0
 *   11, 12 (index)                     OnHostOpcode11/12(index)
 *
 * GAM_: module to host, through SEHostCallback. Unnamed codes: 8 (SendOpcode8), 18, 19
 * (SendOpcode18/19), 20 (TestOpcode20: non-zero is true), 22 (GuiModule at start and at
 * destruction). */
#ifndef SE_SDK2_GUI_OPCODES_H
#define SE_SDK2_GUI_OPCODES_H

enum {
    GDM_START = 0,            /* index 1: OnStart(true), anything else OnStart(false); answer 0 */
    GDM_CLOSE = 1,            /* Close, destructors, release; answer 1; the record is gone */
    GDM_PIN_VALUE_CHANGED = 7 /* index: the pin whose value the host now holds anew; answer 0 */
};

enum {
    GAM_SET_PIN_TEXT = 6,      /* index: pin; pointer: zero-terminated bytes valid during the call */
    GAM_GET_PIN_TEXT = 7,      /* index: pin; answer: address of zero-terminated bytes, or 0 */
    GAM_GET_PIN_VALUE = 14,    /* index: pin; pointer: 4-byte destination the host writes */
    GAM_SET_PIN_VALUE = 15,    /* index: pin; value: an integer, or option: a float */
    GAM_GET_PIN_WIDE_TEXT = 17 /* 1st: answer the unit count, zero included; 2nd: value = count,
                                  pointer = buffer of count 16-bit units to fill */
};

#endif
