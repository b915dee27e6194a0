// Interleave: samples between interleaved frames (as a sound file holds them) and one buffer per
// channel (as the engine's pins hold them).
#ifndef MODHOST_INTERLEAVE_H
#define MODHOST_INTERLEAVE_H

#include <cstdint>

namespace modhost {

// One channel of interleaved frames into a buffer of its own, and buffers into interleaved frames.
// Plain loops the compiler can vectorize for one and two channels, the common cases.
void copyChannel(const float *frames, int channels, float *out, int32_t count);
void interleaveChannels(const float *const *buffers, int channels, float *frames, int32_t count);

} // namespace modhost

#endif
