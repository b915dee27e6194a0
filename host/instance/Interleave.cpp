#include "instance/Interleave.h"

#include <algorithm>
#include <cstring>

namespace modhost {

namespace {

// One sample from `from` to `to`, bit for bit. Where floats go through the x87 stack (32-bit x86
// without SSE) a float load and store would turn a signalling NaN quiet, and the four bytes go
// through an integer register instead; elsewhere the compiler vectorizes the float loops.
#if defined(__SSE2__) || !(defined(__i386__) || defined(_M_IX86))
inline void move(float *to, const float *from) { *to = *from; }
constexpr bool kUnrolled = false;
#else
inline void move(float *to, const float *from) { std::memcpy(to, from, sizeof(float)); }
constexpr bool kUnrolled = true; // the x87 build's loops are not vectorized: four at a time
#endif

// out[i] = frames[stride * i] for i < n.
void gather(const float *frames, std::size_t stride, float *out, std::size_t n) {
    std::size_t i = 0;
    if (kUnrolled) {
        for (; i + 4 <= n; i += 4) {
            move(out + i, frames + stride * i);
            move(out + i + 1, frames + stride * (i + 1));
            move(out + i + 2, frames + stride * (i + 2));
            move(out + i + 3, frames + stride * (i + 3));
        }
    }
    for (; i < n; ++i) {
        move(out + i, frames + stride * i);
    }
}

// frames[stride * i] = buffer[i] for i < n.
void scatter(const float *buffer, std::size_t stride, float *frames, std::size_t n) {
    std::size_t i = 0;
    if (kUnrolled) {
        for (; i + 4 <= n; i += 4) {
            move(frames + stride * i, buffer + i);
            move(frames + stride * (i + 1), buffer + i + 1);
            move(frames + stride * (i + 2), buffer + i + 2);
            move(frames + stride * (i + 3), buffer + i + 3);
        }
    }
    for (; i < n; ++i) {
        move(frames + stride * i, buffer + i);
    }
}

} // namespace

void copyChannel(const float *frames, int channels, float *out, int32_t count) {
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    if (n == 0) {
        return;
    }
    if (channels == 1) {
        std::memcpy(out, frames, sizeof(float) * n);
    } else if (channels == 2) {
        gather(frames, 2, out, n);
    } else {
        gather(frames, static_cast<std::size_t>(channels), out, n);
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
        std::size_t i = 0;
        if (kUnrolled) {
            for (; i + 2 <= n; i += 2) {
                move(frames + 2 * i, left + i);
                move(frames + 2 * i + 1, right + i);
                move(frames + 2 * i + 2, left + i + 1);
                move(frames + 2 * i + 3, right + i + 1);
            }
        }
        for (; i < n; ++i) {
            move(frames + 2 * i, left + i);
            move(frames + 2 * i + 1, right + i);
        }
    } else {
        const auto stride = static_cast<std::size_t>(channels);
        for (std::size_t c = 0; c < stride; ++c) {
            scatter(buffers[c], stride, frames + c, n);
        }
    }
}

} // namespace modhost
