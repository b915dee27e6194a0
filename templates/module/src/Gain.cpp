#include "Gain.h"

#include <cmath>

namespace gain {

int32_t RampFrames(float sample_rate) {
    constexpr float kLongest = 1 << 20; // 10 ms at 100 MHz: more than any host's rate
    const float frames = std::round(sample_rate * kRampSeconds);
    if (!(frames >= 1.0f)) {
        return 1;
    }
    return static_cast<int32_t>(std::fmin(frames, kLongest));
}

bool Target(float value, float &target) {
    if (std::isnan(value)) {
        return false;
    }
    target = std::fmax(-kMaxGain, std::fmin(value, kMaxGain));
    return true;
}

} // namespace gain
