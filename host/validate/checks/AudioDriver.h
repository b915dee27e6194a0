// What the audio checks share: buffers filled and compared as bit patterns, the input signals
// they feed, and a driver that writes every sample buffer itself before each block.
#ifndef MODHOST_VALIDATE_CHECKS_AUDIODRIVER_H
#define MODHOST_VALIDATE_CHECKS_AUDIODRIVER_H

#include "validate/checks/CheckSupport.h"

#include "trace/TraceFormat.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace modhost::validate {

inline constexpr int32_t kBufferFrames = AudioEngine::kBufferFrames;
// Bit patterns the host fills buffers with: NaNs with payloads that no arithmetic on the finite
// inputs of these checks makes.
inline constexpr uint32_t kUnwritten = 0x7FC5A5A5u;
inline constexpr uint32_t kGuard = 0x7FA3C3C3u;

// Buffers are filled and compared as bit patterns, never through float values: on x87 a load of
// a signalling NaN makes it quiet.
inline uint32_t bitsOf(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
inline uint32_t bitsAt(const float *sample) {
    uint32_t b;
    std::memcpy(&b, sample, sizeof b);
    return b;
}

inline std::string pinName(const Session &session, int32_t pin) {
    return displayText(session.engine().audioPin(pin)->description.name);
}

// An input signal of the checks, sample by sample: a name for the messages and a generator.
struct Input {
    const char *name;
    std::function<float(uint64_t n, std::mt19937 &random)> sample;
};

inline const std::vector<Input> &normalInputs() {
    static const std::vector<Input> inputs = {
        {"noise at half scale",
         [](uint64_t, std::mt19937 &r) { return std::uniform_real_distribution<float>(-0.5f, 0.5f)(r); }},
        {"a full-scale sine",
         [](uint64_t n, std::mt19937 &) { return static_cast<float>(std::sin(0.05 * static_cast<double>(n))); }},
        {"DC at 1", [](uint64_t, std::mt19937 &) { return 1.0f; }},
        {"DC at -1", [](uint64_t, std::mt19937 &) { return -1.0f; }},
        {"silence", [](uint64_t, std::mt19937 &) { return 0.0f; }},
    };
    return inputs;
}

// Runs blocks with the host writing every sample buffer itself.
class AudioDriver {
  public:
    AudioDriver(Session &session, uint64_t seed)
        : m_session(session), m_random(static_cast<std::mt19937::result_type>(seed)),
          m_inputs(session.engine().sampleInputs()), m_outputs(session.engine().sampleOutputs()) {}

    const std::vector<int32_t> &inputs() const { return m_inputs; }
    const std::vector<int32_t> &outputs() const { return m_outputs; }
    AudioEngine &engine() { return m_session.engine(); }
    // A copy of the block's first `frames` samples of a sample pin.
    std::vector<float> samples(int32_t pin, int32_t frames) { return engine().samples(pin, frames); }

    // Writes `frames` samples of `input` into every input, `output_fill` into every output's
    // block, and `guard` (when given) past the block in every buffer, then runs the block.
    void block(int32_t frames, const Input &input, uint32_t output_fill, const uint32_t *guard = nullptr) {
        m_fed.resize(static_cast<std::size_t>(std::max(frames, 0)));
        for (int32_t pin : m_inputs) {
            for (int32_t k = 0; k < frames; ++k) {
                m_fed[static_cast<std::size_t>(k)] = input.sample(m_n + static_cast<uint64_t>(k), m_random);
            }
            engine().writeSamples(pin, m_fed.data(), frames);
        }
        for (int32_t pin : m_outputs) {
            engine().fillSamples(pin, output_fill, 0, frames);
        }
        if (guard != nullptr) {
            for (int32_t pin : m_inputs) {
                engine().fillSamples(pin, *guard, frames, kBufferFrames);
            }
            for (int32_t pin : m_outputs) {
                engine().fillSamples(pin, *guard, frames, kBufferFrames);
            }
        }
        m_session.engine().runBlock(frames);
        m_n += static_cast<uint64_t>(frames);
        ++m_blocks;
    }
    uint64_t blocks() const { return m_blocks; }

  private:
    Session &m_session;
    std::mt19937 m_random;
    std::vector<int32_t> m_inputs, m_outputs;
    std::vector<float> m_fed; // an input's samples of the block, before they go to its buffer
    uint64_t m_n = 0;
    uint64_t m_blocks = 0;
};

// The session of an audio check, or the reason to skip: a module without sample pins has nothing
// these checks look at.
inline std::unique_ptr<Session> audioSession(Probe &probe, std::string &skip, SessionSettings settings = {}) {
    auto session = probe.startSession(settings);
    if (session->engine().sampleInputs().empty() && session->engine().sampleOutputs().empty()) {
        skip = "the module has no sample pins";
        return nullptr;
    }
    return session;
}

} // namespace modhost::validate

#endif
