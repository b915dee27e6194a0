/*
 * Gathers running figures of a buffer's samples one block at a time in add(), from which rms()
 * works out the root mean square on demand.
 */
#include "instance/SampleStats.h"

#include <algorithm>
#include <cmath>

namespace modhost {

double SampleStats::rms() const {
    const uint64_t finite = count - not_finite;
    return finite == 0 ? 0.0 : std::sqrt(sum_of_squares / static_cast<double>(finite));
}

void SampleStats::add(const float *samples, int32_t frames) {
    for (int32_t k = 0; k < frames; ++k) {
        const float x = samples[k];
        if (count < kFirst) {
            first[count] = x;
        }
        ++count;
        if (!std::isfinite(x)) {
            ++not_finite;
            continue;
        }
        if (std::fpclassify(x) == FP_SUBNORMAL) {
            ++subnormal;
        }
        const uint64_t finite = count - not_finite;
        // The first finite sample seeds both extremes: compared with the initial 0 instead,
        // samples 0.25 and 0.5 would give a minimum of 0.
        minimum = finite == 1 ? x : std::min(minimum, x);
        maximum = finite == 1 ? x : std::max(maximum, x);
        peak = std::max(peak, std::fabs(x));
        sum_of_squares += static_cast<double>(x) * static_cast<double>(x);
    }
}

} // namespace modhost
