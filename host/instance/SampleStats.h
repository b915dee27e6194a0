// SampleStats: the figures of the samples a buffer held over a span of blocks.
#ifndef MODHOST_SAMPLESTATS_H
#define MODHOST_SAMPLESTATS_H

#include <cstddef>
#include <cstdint>

namespace modhost {

// What a sample pin's buffer held over a span of blocks (see AudioEngine::stats).
struct SampleStats {
    static constexpr std::size_t kFirst = 8;
    uint64_t count = 0;
    float first[kFirst] = {};
    float peak = 0.0f; // the largest magnitude
    float minimum = 0.0f, maximum = 0.0f;
    double sum_of_squares = 0.0;
    uint64_t not_finite = 0; // NaN and infinities, which take no part in the figures above
    uint64_t subnormal = 0;
    double rms() const;
    void add(const float *samples, int32_t frames);
};

} // namespace modhost

#endif
