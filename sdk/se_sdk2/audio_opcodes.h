/* Operation codes of the audio side.
 *
 * DM_: host to module, through SEModuleRecord::dispatcher. Arguments an opcode does not name are
 * 0, null or 0.0 and are ignored; an opcode is compared as unsigned, so a negative one counts as
 * one above 13. Codes without a name in the protocol appear as numbers:
 *   4, 5, 9, 11, >13  nothing; answer 0
 *   7, 10             never sent to an audio-side instance (a failed contract check)
 *   8  (index)        OnHostCode8, then OnHostCode8Index(index) if index > 0; answer 0
 *   12 (value, index, pointer)  OnHostCode12(value, index, pointer); answer 0
 *   13                fills the shared SEProcessMemberInfo; answers its address
 *
 * AM_: module to host, through SEHostCallback; `option` is always 0.0 on the audio side.
 * Codes without a name: 0 (SEPin::Send), 1 (SEPin::Query: non-zero is true), 4 (SEPin::SendAt:
 * the sample clock in the pointer argument), 10 (the module's idle process function). */
#ifndef SE_SDK2_AUDIO_OPCODES_H
#define SE_SDK2_AUDIO_OPCODES_H

enum {
    DM_OPEN = 0,              /* Open: ask the pin count, set up pins; answer 0 */
    DM_CLOSE = 1,             /* Close, then the instance destroys itself; answer 1 */
    DM_SET_SAMPLE_RATE = 2,   /* option: the rate; answer 0 */
    DM_SET_BLOCK_SIZE = 3,    /* value: the block size; answer 0 */
    DM_GET_PIN_PROPERTIES = 6 /* index, pointer: host's SEPinProperties; answer 1 if described */
};

enum {
    AM_SAMPLE_CLOCK = 3,             /* answer: the current sample clock, unsigned 32-bit */
    AM_PIN_BUFFER = 7,               /* index: pin; answer: address of its float sample buffer */
    AM_BUFFER_CLOCK = 8,             /* index: pin; answer: sample clock of buffer position 0 */
    AM_PIN_COUNT = 14,               /* answer: pins the host holds for the instance; <= 0 is none */
    AM_ADD_EVENT = 19,               /* pointer: an SEEvent valid only during the call */
    AM_PROCESS_FUNCTION_CHANGED = 22 /* process_function in the record has changed */
};

#endif
