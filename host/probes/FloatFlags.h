// FloatFlags: the processor's sticky denormal-operand flags, which tell whether code computed on a
// subnormal number since they were cleared. x86 keeps two: the DE bit of SSE's MXCSR (bit 1) and
// the DE bit of the x87 status word (bit 1). Both are read, since a 32-bit module may compute on
// either unit; neither is ever unmasked, so no arithmetic traps. An instruction sets the flag when
// an operand it reads is subnormal (and MXCSR's denormals-are-zero is off), whether or not this
// processor slows down for it, so the flags see what a stopwatch on a fast processor cannot.
//
// Other processors (ARM, ...) have no such flag that user code may read in every mode: there
// denormalFlagsReadable() answers false and the functions below do nothing.
#ifndef MODHOST_PROBES_FLOATFLAGS_H
#define MODHOST_PROBES_FLOATFLAGS_H

namespace modhost {

// Whether this processor's denormal-operand flags can be read here (x86 with SSE).
bool denormalFlagsReadable();
// Clears both flags, leaving every other flag and mode as it is.
void clearDenormalFlags();
// Whether either flag has been set since the last clear.
bool denormalOperandSeen();

} // namespace modhost

#endif
