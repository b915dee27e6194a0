// The envelope's fast scan against a plain one: every channel count, stretches of every length
// around the scan's rows, and a sample that is not finite at each place of a stretch.
#include "media/SignalPlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using modhost::SignalEnvelope;

// One column's lowest and highest finite sample of each channel, and the count of the others.
struct Plain {
    std::vector<float> low, high;
    int64_t not_finite = 0;
};

Plain plainEnvelope(const std::vector<float> &samples, int channels) {
    Plain p{std::vector<float>(static_cast<std::size_t>(channels), std::numeric_limits<float>::infinity()),
            std::vector<float>(static_cast<std::size_t>(channels), -std::numeric_limits<float>::infinity())};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float v = samples[i];
        const std::size_t c = i % static_cast<std::size_t>(channels);
        if (!std::isfinite(v)) {
            ++p.not_finite;
            continue;
        }
        p.low[c] = std::min(p.low[c], v);
        p.high[c] = std::max(p.high[c], v);
    }
    return p;
}

TEST(SignalEnvelope, FastScanAgreesWithAPlainOneWhereverASampleIsNotFinite) {
    const float kInf = std::numeric_limits<float>::infinity();
    const float odd[] = {std::nanf(""), kInf, -kInf};
    for (int channels = 1; channels <= 5; ++channels) {
        for (int frames = 1; frames <= 15; ++frames) {
            const int floats = frames * channels;
            // -1 puts no odd sample in; otherwise odd[kind] goes at `at`.
            for (int at = -1; at < floats; ++at) {
                for (int kind = 0; kind < (at < 0 ? 1 : 3); ++kind) {
                    std::vector<float> samples(static_cast<std::size_t>(floats));
                    for (int i = 0; i < floats; ++i) {
                        samples[static_cast<std::size_t>(i)] = static_cast<float>((i * 7919) % 23) / 11.0f - 1.0f;
                    }
                    if (at >= 0) {
                        samples[static_cast<std::size_t>(at)] = odd[kind];
                    }
                    // One column: every frame falls in it, the stretch is scanned whole.
                    SignalEnvelope e("s", channels, frames, 1);
                    e.add(samples.data(), frames);
                    const Plain p = plainEnvelope(samples, channels);
                    ASSERT_EQ(e.notFinite(), p.not_finite)
                        << channels << " channels, " << frames << " frames, at " << at;
                    for (int c = 0; c < channels; ++c) {
                        const bool seen = p.low[static_cast<std::size_t>(c)] <= p.high[static_cast<std::size_t>(c)];
                        ASSERT_EQ(e.seen(c, 0), seen) << channels << " channels, " << frames << " frames, at " << at;
                        if (seen) {
                            EXPECT_EQ(e.low(c, 0), p.low[static_cast<std::size_t>(c)])
                                << channels << " channels, " << frames << " frames, at " << at << ", channel " << c;
                            EXPECT_EQ(e.high(c, 0), p.high[static_cast<std::size_t>(c)])
                                << channels << " channels, " << frames << " frames, at " << at << ", channel " << c;
                        }
                    }
                }
            }
        }
    }
}

} // namespace
