/*
 * Generates the host's own signals and writes them through SignalOut, which cuts ranges that run
 * past the stretch it was lent. The sine, impulse and noise keep their progress in members, so
 * each fill() goes on where the last one stopped. The factories at the end are the way to get a
 * generator, since the classes are private to this file.
 */
#include "instance/Signal.h"

#include "instance/AudioInstance.h"
#include "instance/Interleave.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace modhost {

namespace {

std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

class ConstantSignal : public Signal {
  public:
    explicit ConstantSignal(float value) : m_value(value) {}
    void fill(SignalOut out) override { out.fill(0, out.frames(), m_value); }
    int32_t status() const override { return kStreamStatic; }
    std::string describe() const override { return numberText(m_value); }

  private:
    float m_value;
};

class SineSignal : public Signal {
  public:
    SineSignal(double frequency, double rate) : m_frequency(frequency), m_rate(rate) {}
    void fill(SignalOut out) override {
        constexpr double kTwoPi = 6.283185307179586476925286766559;
        for (int32_t k = 0; k < out.frames(); ++k, ++m_n) {
            out.set(k, static_cast<float>(std::sin(kTwoPi * cycles(m_n))));
        }
    }
    // The same frequency at the new rate, going on from the phase it has reached.
    void setRate(double rate) override {
        // The phase is worked out from the old rate and count, so this must come before both are
        // replaced. At 100 Hz and rate 1000, 13 samples make 1.3 periods, kept as 0.3; at rate
        // 2000 the next samples stand at 0.3 and 0.35.
        m_start = cycles(m_n);
        m_n = 0;
        m_rate = rate;
    }
    int32_t status() const override { return kStreamChanging; }
    std::string describe() const override { return "sine " + numberText(m_frequency); }

  private:
    // The phase of sample n, in periods, from the sample number and reduced to one period, so
    // that long feeds keep their precision.
    double cycles(uint64_t n) const { return std::fmod(m_start + static_cast<double>(n) * m_frequency / m_rate, 1.0); }

    double m_frequency, m_rate;
    double m_start = 0.0; // the phase at the last change of rate
    uint64_t m_n = 0;     // samples since then
};

class ImpulseSignal : public Signal {
  public:
    void fill(SignalOut out) override {
        out.fill(0, out.frames(), 0.0f);
        // An empty stretch must not use up the impulse, so m_done is set only once the 1 has been
        // written.
        if (out.frames() > 0 && !m_done) {
            out.set(0, 1.0f);
            m_done = true;
        }
    }
    int32_t status() const override { return kStreamChanging; }
    std::string describe() const override { return "impulse"; }

  private:
    bool m_done = false;
};

class NoiseSignal : public Signal {
  public:
    // Xorshift never leaves a state of 0 and would repeat one sample for ever, so seed 0 starts
    // from another constant; m_seed keeps the given number for describe().
    explicit NoiseSignal(uint32_t seed) : m_seed(seed), m_state(seed != 0 ? seed : 0x9E3779B9u) {}
    void fill(SignalOut out) override {
        for (int32_t k = 0; k < out.frames(); ++k) {
            m_state ^= m_state << 13;
            m_state ^= m_state >> 17;
            m_state ^= m_state << 5;
            // The top 24 bits, exactly representable: [-1, 1) in steps of 2^-23.
            out.set(k,
                    static_cast<float>(static_cast<int32_t>(m_state >> 8) - (1 << 23)) / static_cast<float>(1 << 23));
        }
    }
    int32_t status() const override { return kStreamChanging; }
    std::string describe() const override { return "noise " + std::to_string(m_seed); }

  private:
    uint32_t m_seed, m_state;
};

} // namespace

void SignalOut::fill(int32_t from, int32_t to, float value) {
    from = std::clamp(from, 0, m_frames);
    // Clamping against the already clipped `from` keeps the range from running backwards: of 10
    // frames, (8, 20) fills 8 and 9, and (6, 2) fills nothing.
    to = std::clamp(to, from, m_frames);
    std::fill(m_out + from, m_out + to, value);
}

void SignalOut::copyChannel(int32_t at, const float *frames, int channels, int32_t count) {
    if (at < 0 || count <= 0 || at >= m_frames) {
        return;
    }
    // Qualified, because the member of the same name hides the free function. With 64 frames, 10
    // samples placed at 60 are cut to 4.
    modhost::copyChannel(frames, channels, m_out + at, std::min(count, m_frames - at));
}

std::unique_ptr<Signal> constantSignal(float value) { return std::make_unique<ConstantSignal>(value); }
std::unique_ptr<Signal> sineSignal(double frequency, double rate) {
    return std::make_unique<SineSignal>(frequency, rate);
}
std::unique_ptr<Signal> impulseSignal() { return std::make_unique<ImpulseSignal>(); }
std::unique_ptr<Signal> noiseSignal(uint32_t seed) { return std::make_unique<NoiseSignal>(seed); }

} // namespace modhost
