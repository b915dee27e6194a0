// How @NAME@ smooths GAIN: a change does not jump, which would click, but goes in a straight line
// from the gain of the moment to the new one over 10 ms of samples. Frame k of a ramp (1 to its
// length) reaches k steps, so that its last frame is at the new gain exactly. Each frame's gain
// comes from its place in the ramp alone, so every block size gives the same samples.
#ifndef @NAME@_GAIN_H
#define @NAME@_GAIN_H

#include <cstdint>

namespace gain {

constexpr float kRampSeconds = 0.01f;
constexpr float kMaxGain = 16.0f; // +24 dB; a larger GAIN (inf included) counts as this

// The frames of a ramp at a sample rate: 10 ms, at least 1 (also for a rate that is no number).
int32_t RampFrames(float sample_rate);
// The gain the host's value asks for: within [-kMaxGain, kMaxGain]; NaN asks for none (false).
bool Target(float value, float &target);
// The gain at frame k (from 1) of a ramp of `frames` frames from `from` to `to`.
inline float AtFrame(float from, float to, int32_t k, int32_t frames) {
    return k >= frames ? to : from + (to - from) * (static_cast<float>(k) / static_cast<float>(frames));
}

} // namespace gain

#endif
