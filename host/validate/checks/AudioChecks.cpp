// Checks of a module's sample pins: what it writes into the host's sample buffers, and what it
// leaves alone. The host writes every input itself (no feed), so each check knows every sample a
// buffer held before the module ran.
#include "validate/checks/CheckSupport.h"
#include "validate/checks/Checks.h"

#include "trace/TraceFormat.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace modhost::validate {

namespace {

constexpr int32_t kBufferFrames = AudioInstance::kMaxBlockFrames + AudioInstance::kGuardFrames;
// Bit patterns the host fills buffers with: NaNs with payloads that no arithmetic on the finite
// inputs of these checks makes.
constexpr uint32_t kUnwritten = 0x7FC5A5A5u;
constexpr uint32_t kGuard = 0x7FA3C3C3u;

// Buffers are filled and compared as bit patterns, never through float values: on x87 a load of
// a signalling NaN makes it quiet.
uint32_t bitsOf(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
uint32_t bitsAt(const float *sample) {
    uint32_t b;
    std::memcpy(&b, sample, sizeof b);
    return b;
}
void fillBits(float *from, float *to, uint32_t bits) {
    for (float *p = from; p < to; ++p) {
        std::memcpy(p, &bits, sizeof bits);
    }
}

std::string pinName(const Session &session, int32_t pin) {
    return displayText(session.engine().audioPin(pin)->description.name);
}

// An input signal of the checks, sample by sample: a name for the messages and a generator.
struct Input {
    const char *name;
    std::function<float(uint64_t n, std::mt19937 &random)> sample;
};

const std::vector<Input> &normalInputs() {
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
    float *buffer(int32_t pin) { return m_session.engine().buffer(pin); }

    // Writes `frames` samples of `input` into every input, `output_fill` into every output's
    // block, and `guard` (when given) past the block in every buffer, then runs the block.
    void block(int32_t frames, const Input &input, uint32_t output_fill, const uint32_t *guard = nullptr) {
        for (int32_t pin : m_inputs) {
            float *b = buffer(pin);
            for (int32_t k = 0; k < frames; ++k) {
                b[k] = input.sample(m_n + static_cast<uint64_t>(k), m_random);
            }
        }
        for (int32_t pin : m_outputs) {
            fillBits(buffer(pin), buffer(pin) + frames, output_fill);
        }
        if (guard != nullptr) {
            for (int32_t pin : m_inputs) {
                fillBits(buffer(pin) + frames, buffer(pin) + kBufferFrames, *guard);
            }
            for (int32_t pin : m_outputs) {
                fillBits(buffer(pin) + frames, buffer(pin) + kBufferFrames, *guard);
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
    uint64_t m_n = 0;
    uint64_t m_blocks = 0;
};

// The session of an audio check, or the reason to skip: a module without sample pins has nothing
// these checks look at.
std::unique_ptr<Session> audioSession(Probe &probe, std::string &skip, SessionSettings settings = {}) {
    auto session = probe.startSession(settings);
    if (session->engine().sampleInputs().empty() && session->engine().sampleOutputs().empty()) {
        skip = "the module has no sample pins";
        return nullptr;
    }
    return session;
}

Outcome outputsWritten(const CheckContext &context) {
    Probe probe(context);
    std::string skip;
    auto session = audioSession(probe, skip);
    if (!session) {
        return probe.skip(skip);
    }
    AudioDriver driver(*session, context.seed);
    for (int32_t frames : {1, 7, 64, 1024, 333}) {
        for (int k = 0; k < 4; ++k) {
            driver.block(frames, normalInputs()[0], kUnwritten);
            for (int32_t pin : driver.outputs()) {
                const float *b = driver.buffer(pin);
                for (int32_t i = 0; i < frames; ++i) {
                    if (bitsAt(b + i) == kUnwritten) {
                        return probe.fail(pinName(*session, pin) + ": sample " + std::to_string(i) + " of a " +
                                          std::to_string(frames) +
                                          "-frame block still holds the NaN pattern the host filled it with: every "
                                          "output sample of a block must be written in that block");
                    }
                }
            }
        }
    }
    return probe.faultsOf(*session);
}

// Runs each normal input for a while and then silence for longer, and answers the first output
// sample that `bad` refuses, as a message.
std::string firstBadOutput(Session &session, uint64_t seed, const std::function<bool(float)> &bad,
                           const char *what) {
    AudioDriver driver(session, seed);
    constexpr int32_t kFrames = 256;
    for (const Input &input : normalInputs()) {
        // Each input for a second at 44.1 kHz, then silence for two, where a decaying state
        // would sink into subnormal numbers.
        for (int phase = 0; phase < 2; ++phase) {
            const Input &fed = phase == 0 ? input : normalInputs().back();
            const int blocks = phase == 0 ? 172 : 345;
            for (int b = 0; b < blocks; ++b) {
                driver.block(kFrames, fed, 0);
                for (int32_t pin : driver.outputs()) {
                    const float *out = driver.buffer(pin);
                    for (int32_t i = 0; i < kFrames; ++i) {
                        if (bad(out[i])) {
                            return pinName(session, pin) + ": sample " + std::to_string(i) + " of block " +
                                   std::to_string(driver.blocks()) + " is " + floatText(out[i]) + ", " + what +
                                   ", after " + (phase == 0 ? "" : "silence following ") + input.name;
                        }
                    }
                }
            }
        }
    }
    return "";
}

// Every output sample of blocks fed with normal input is judged by `bad`.
Outcome noBadOutput(const CheckContext &context, bool (*bad)(float), const char *what) {
    Probe probe(context);
    std::string skip;
    auto session = audioSession(probe, skip);
    if (!session) {
        return probe.skip(skip);
    }
    const std::string found = firstBadOutput(*session, context.seed, bad, what);
    return found.empty() ? probe.faultsOf(*session) : probe.fail(found);
}

Outcome finiteOutputs(const CheckContext &context) {
    return noBadOutput(context, [](float x) { return !std::isfinite(x); }, "not a finite number");
}

Outcome noSubnormals(const CheckContext &context) {
    return noBadOutput(context, [](float x) { return std::fpclassify(x) == FP_SUBNORMAL; },
                       "a subnormal number (flush small values to 0)");
}

Outcome guardZones(const CheckContext &context) {
    Probe probe(context);
    std::string skip;
    auto session = audioSession(probe, skip);
    if (!session) {
        return probe.skip(skip);
    }
    AudioDriver driver(*session, context.seed);
    std::vector<int32_t> all = driver.inputs();
    all.insert(all.end(), driver.outputs().begin(), driver.outputs().end());
    for (int32_t frames : {1, 100, 1024, 5000, AudioInstance::kMaxBlockFrames}) {
        for (int k = 0; k < 3; ++k) {
            driver.block(frames, normalInputs()[0], 0, &kGuard);
            for (int32_t pin : all) {
                const float *b = driver.buffer(pin);
                for (int32_t i = frames; i < kBufferFrames; ++i) {
                    if (bitsAt(b + i) != kGuard) {
                        return probe.fail(pinName(*session, pin) + ": sample " + std::to_string(i) + " of its buffer, " +
                                          std::to_string(i - frames + 1) + " past the end of a " +
                                          std::to_string(frames) +
                                          "-frame block, was written: a module writes only the block's samples");
                    }
                }
            }
        }
    }
    return probe.faultsOf(*session);
}

Outcome inputsUntouched(const CheckContext &context) {
    Probe probe(context);
    std::string skip;
    auto session = audioSession(probe, skip);
    if (!session) {
        return probe.skip(skip);
    }
    if (session->engine().sampleInputs().empty()) {
        return probe.skip("the module has no sample inputs");
    }
    AudioDriver driver(*session, context.seed);
    std::vector<std::vector<float>> fed(driver.inputs().size());
    for (int32_t frames : {1, 64, 1024}) {
        for (int k = 0; k < 4; ++k) {
            // The same input twice: what the host wrote is known from a copy made before the block.
            std::mt19937 again(static_cast<std::mt19937::result_type>(context.seed + static_cast<uint64_t>(k)));
            const Input input{"noise", [&](uint64_t, std::mt19937 &) {
                                  return std::uniform_real_distribution<float>(-1.0f, 1.0f)(again);
                              }};
            driver.block(frames, input, 0);
            // Read the inputs back as the host wrote them, in the order it wrote them.
            std::mt19937 replay(static_cast<std::mt19937::result_type>(context.seed + static_cast<uint64_t>(k)));
            for (std::size_t p = 0; p < driver.inputs().size(); ++p) {
                const float *b = driver.buffer(driver.inputs()[p]);
                for (int32_t i = 0; i < frames; ++i) {
                    const float wrote = std::uniform_real_distribution<float>(-1.0f, 1.0f)(replay);
                    if (bitsAt(b + i) != bitsOf(wrote)) {
                        return probe.fail(pinName(*session, driver.inputs()[p]) + ": sample " + std::to_string(i) +
                                          " of a " + std::to_string(frames) + "-frame block was " + floatText(wrote) +
                                          " and is " + floatText(b[i]) +
                                          " after processing: a module does not write its input buffers");
                    }
                }
            }
        }
    }
    return probe.faultsOf(*session);
}

Outcome audioSettings(const CheckContext &context) {
    Probe probe(context);
    for (float rate : {1000.0f, 44100.0f, 96000.0f, 768000.0f}) {
        SessionSettings settings;
        settings.sample_rate = rate;
        std::string skip;
        auto session = audioSession(probe, skip, settings);
        if (!session) {
            return probe.skip(skip);
        }
        AudioDriver driver(*session, context.seed);
        for (int32_t frames : {1, 2, 3, 64, 1024, 4096, AudioInstance::kMaxBlockFrames}) {
            session->setBlockSize(frames);
            for (int k = 0; k < 2; ++k) {
                driver.block(frames, normalInputs()[1], 0);
            }
        }
        const Outcome faults = probe.faultsOf(*session);
        if (faults.status != Status::Passed) {
            return faults;
        }
        session->finish();
    }
    return probe.pass();
}

// The whole output of a render of `total` samples of noise, in blocks that `next` sizes.
std::vector<std::vector<float>> render(Probe &probe, uint64_t seed, uint64_t total,
                                       const std::function<int32_t()> &next) {
    auto session = probe.startSession();
    AudioDriver driver(*session, 0);
    std::vector<std::vector<float>> out(driver.outputs().size());
    std::mt19937 noise(static_cast<std::mt19937::result_type>(seed));
    std::vector<float> signal(total);
    for (float &x : signal) {
        x = std::uniform_real_distribution<float>(-0.5f, 0.5f)(noise);
    }
    const Input input{"noise", [&](uint64_t n, std::mt19937 &) { return signal[n]; }};
    for (uint64_t done = 0; done < total;) {
        const auto frames = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(next()), total - done));
        session->setBlockSize(frames);
        driver.block(frames, input, 0);
        for (std::size_t p = 0; p < driver.outputs().size(); ++p) {
            const float *b = driver.buffer(driver.outputs()[p]);
            out[p].insert(out[p].end(), b, b + frames);
        }
        done += static_cast<uint64_t>(frames);
    }
    return out;
}

Outcome blockSizeIndependence(const CheckContext &context) {
    Probe probe(context);
    std::string skip;
    auto session = audioSession(probe, skip);
    if (!session) {
        return probe.skip(skip);
    }
    std::vector<std::string> names;
    for (int32_t pin : session->engine().sampleOutputs()) {
        names.push_back(pinName(*session, pin));
    }
    session->finish();
    session.reset();
    if (names.empty()) {
        return probe.skip("the module has no sample outputs");
    }
    constexpr uint64_t kTotal = 8192;
    const auto reference = render(probe, context.seed, kTotal, [] { return 1024; });
    std::mt19937 random(static_cast<std::mt19937::result_type>(context.seed));
    struct Plan {
        std::string name;
        std::function<int32_t()> next;
    };
    const Plan plans[] = {{"blocks of 1 frame", [] { return 1; }},
                          {"blocks of 64 frames", [] { return 64; }},
                          {"blocks of random sizes from 1 to 3000 frames",
                           [&] { return 1 + static_cast<int32_t>(random() % 3000); }}};
    for (const Plan &plan : plans) {
        const auto got = render(probe, context.seed, kTotal, plan.next);
        for (std::size_t p = 0; p < got.size(); ++p) {
            for (uint64_t n = 0; n < kTotal; ++n) {
                if (bitsAt(&got[p][n]) != bitsAt(&reference[p][n])) {
                    return probe.warn(names[p] + ": with " + plan.name +
                                      " sample " + std::to_string(n) + " is " + floatText(got[p][n]) +
                                      ", with blocks of 1024 frames " + floatText(reference[p][n]) +
                                      ": the output depends on the block size");
                }
            }
        }
    }
    return probe.pass();
}

} // namespace

std::vector<Check> audioChecks() {
    return {
        {"audio.outputs-written",
         "Every sample of every output is written in every block (the host fills them with a NaN pattern first).",
         outputsWritten},
        {"audio.finite", "Outputs stay finite for normal input (noise, a full-scale sine, DC, silence).", finiteOutputs},
        {"audio.no-subnormals", "Outputs carry no subnormal numbers for normal input, nor in the silence after it.",
         noSubnormals},
        {"audio.guard-zones",
         "No sample past the block is written, in any sample buffer (guard zones compared bit for bit).", guardZones},
        {"audio.inputs-untouched", "Input buffers hold after processing exactly what the host wrote into them.",
         inputsUntouched},
        {"audio.settings",
         "With sample inputs fed, blocks of 1 to 16384 frames at sample rates from 1 kHz to 768 kHz run.",
         audioSettings},
        {"audio.block-size-independence",
         "The same input gives the same output at any block size (a warning where it does not).",
         blockSizeIndependence},
    };
}

} // namespace modhost::validate
