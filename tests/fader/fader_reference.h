// What zr_Fader must make of a signal, worked out here from its documented behaviour alone:
//   out = in * 10^(level/20) * mute,
// the level changing at the sample its change is reported at, each fall of MUTE starting a
// linear ramp of the mute factor to 0 (or back to 1) over round(rate * 10 ms) frames, frame k of
// the ramp (1 to N) at from + (to - from) * k / N.
#ifndef TESTS_FADER_REFERENCE_H
#define TESTS_FADER_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <vector>

namespace fader_test {

struct Change {
    int64_t sample;
    enum Kind { Level, MuteFall } kind;
    double level_db = 0.0; // for Level
};

// `in`: interleaved frames of `channels` (1: the same signal into both inputs); answers the two
// output channels, interleaved. `changes` in sample order; `level_db` is the level before them.
inline std::vector<double> referenceOutput(const std::vector<float> &in, int channels, double rate, double level_db,
                                           const std::vector<Change> &changes) {
    const int64_t frames = static_cast<int64_t>(in.size()) / channels;
    std::vector<double> out(static_cast<std::size_t>(frames) * 2);
    auto gainOf = [](double db) { return db <= -144.0 ? 0.0 : std::pow(10.0, std::fmin(db, 24.0) / 20.0); };
    double gain = gainOf(level_db);
    double mute = 1.0, ramp_from = 1.0, ramp_to = 1.0;
    const int64_t ramp_frames = std::max<int64_t>(1, std::llround(rate * 0.01));
    int64_t ramp_start = -1;
    std::size_t next = 0;
    for (int64_t t = 0; t < frames; ++t) {
        for (; next < changes.size() && changes[next].sample == t; ++next) {
            if (changes[next].kind == Change::Level) {
                gain = gainOf(changes[next].level_db);
            } else {
                ramp_from = mute;
                ramp_to = ramp_to > 0.5 ? 0.0 : 1.0;
                ramp_start = t;
            }
        }
        if (ramp_start >= 0) {
            const int64_t k = t - ramp_start + 1;
            mute =
                k >= ramp_frames ? ramp_to : ramp_from + (ramp_to - ramp_from) * static_cast<double>(k) / ramp_frames;
            if (k >= ramp_frames) {
                ramp_start = -1;
            }
        }
        for (int c = 0; c < 2; ++c) {
            const float x = in[static_cast<std::size_t>(t) * channels + (channels == 1 ? 0 : c)];
            out[static_cast<std::size_t>(t) * 2 + c] = static_cast<double>(x) * gain * mute;
        }
    }
    return out;
}

} // namespace fader_test

#endif
