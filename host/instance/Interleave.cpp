#include "instance/Interleave.h"

#include <algorithm>
#include <cstring>

namespace modhost {

void copyChannel(const float *frames, int channels, float *out, int32_t count) {
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    if (n == 0) {
        return;
    }
    if (channels == 1) {
        std::memcpy(out, frames, sizeof(float) * n);
    } else if (channels == 2) {
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = frames[2 * i];
        }
    } else {
        const auto stride = static_cast<std::size_t>(channels);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = frames[stride * i];
        }
    }
}

void interleaveChannels(const float *const *buffers, int channels, float *frames, int32_t count) {
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    if (n == 0) {
        return;
    }
    if (channels == 1) {
        std::memcpy(frames, buffers[0], sizeof(float) * n);
    } else if (channels == 2) {
        const float *left = buffers[0], *right = buffers[1];
        for (std::size_t i = 0; i < n; ++i) {
            frames[2 * i] = left[i];
            frames[2 * i + 1] = right[i];
        }
    } else {
        const auto stride = static_cast<std::size_t>(channels);
        for (std::size_t c = 0; c < stride; ++c) {
            const float *buffer = buffers[c];
            for (std::size_t i = 0; i < n; ++i) {
                frames[stride * i + c] = buffer[i];
            }
        }
    }
}

} // namespace modhost
