// Checks of a module's sample pins: what it writes into the host's sample buffers, and what it
// leaves alone. The host writes every input itself (no feed), so each check knows every sample a
// buffer held before the module ran.
#include "validate/checks/AudioDriver.h"
#include "validate/checks/Checks.h"

#include "trace/TraceFormat.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace modhost::validate {

namespace {

// Each block's outputs are filled with the kUnwritten bit pattern before the module runs, and the
// first sample that still holds it afterwards fails the check. Because the driver refills before
// each block, samples left from an earlier, longer block cannot pass for fresh output.
Outcome outputsWritten(const CheckContext &context) {
    Probe probe(context);
    std::string skip;
    auto session = audioSession(probe, skip);
    if (!session) {
        return probe.skip(skip);
    }
    AudioDriver driver(*session, context.seed);
    // All sizes run in one session, four blocks each. The 333 comes after 1024 so that a block
    // shorter than the one before it is covered too.
    for (int32_t frames : {1, 7, 64, 1024, 333}) {
        for (int k = 0; k < 4; ++k) {
            driver.block(frames, normalInputs()[0], kUnwritten);
            for (int32_t pin : driver.outputs()) {
                // Passing true asks for a sample equal to the pattern, while guardZones passes
                // false to find one that differs. A negative result means there is none. The
                // comparison has to be on bits, since a NaN never equals itself as a float.
                if (const int32_t i = driver.engine().findBits(pin, kUnwritten, true, 0, frames); i >= 0) {
                    return probe.fail(pinName(*session, pin) + ": sample " + std::to_string(i) + " of a " +
                                      std::to_string(frames) +
                                      "-frame block still holds the NaN pattern the host filled it with: every "
                                      "output sample of a block must be written in that block");
                }
            }
        }
    }
    return probe.faultsOf(*session);
}

// Runs each normal input for a while and then silence for longer, and answers the first output
// sample that `bad` refuses, as a message.
std::string firstBadOutput(Session &session, uint64_t seed, const std::function<bool(float)> &bad, const char *what) {
    // One driver serves all inputs, so the module's state carries over from one input to the next,
    // and block numbers in messages count from the start of the session.
    AudioDriver driver(session, seed);
    constexpr int32_t kFrames = 256;
    for (const Input &input : normalInputs()) {
        // Each input for a second at 44.1 kHz, then silence for two, where a decaying state
        // would sink into subnormal numbers.
        for (int phase = 0; phase < 2; ++phase) {
            // This relies on silence being the last entry of normalInputs(): an input appended
            // after it would be fed here as the silence.
            const Input &fed = phase == 0 ? input : normalInputs().back();
            // At 256 frames a block, 172 blocks are 44032 samples, about 1 s at 44.1 kHz, and 345
            // blocks are 88320 samples, about 2 s.
            const int blocks = phase == 0 ? 172 : 345;
            for (int b = 0; b < blocks; ++b) {
                // Outputs are filled with 0 bits here, so a sample the module leaves unwritten
                // reads as 0.0 and passes both predicates. Finding those is left to
                // outputsWritten.
                driver.block(kFrames, fed, 0);
                for (int32_t pin : driver.outputs()) {
                    const std::vector<float> out = driver.samples(pin, kFrames);
                    for (int32_t i = 0; i < kFrames; ++i) {
                        if (bad(out[i])) {
                            // The driver has already counted the block just run, so blocks are
                            // numbered from 1 while samples are numbered from 0.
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
    // A bad sample is reported ahead of the session's faults, which decide the outcome only when
    // the samples are in order.
    return found.empty() ? probe.faultsOf(*session) : probe.fail(found);
}

// The predicate captures nothing, which lets it convert to the plain function pointer that
// noBadOutput takes.
Outcome finiteOutputs(const CheckContext &context) {
    return noBadOutput(
        context, [](float x) { return !std::isfinite(x); }, "not a finite number");
}

// An exact zero is classed as FP_ZERO and passes, so a module that flushes its tails is fine,
// whereas 1e-40 lies below the smallest normal float (about 1.18e-38) and fails. What is judged is
// the output samples, not the state inside the module.
Outcome noSubnormals(const CheckContext &context) {
    return noBadOutput(
        context, [](float x) { return std::fpclassify(x) == FP_SUBNORMAL; },
        "a subnormal number (flush small values to 0)");
}

// Each float input the audio side reads, in a session of its own for each value that matters
// (zero of either sign, NaN, the infinities, a subnormal number, the largest floats), set between
// blocks and then again inside one, with normal input fed: every output sample stays finite.
Outcome edgeValues(const CheckContext &context) {
    Probe probe(context);
    std::string skip;
    auto first = audioSession(probe, skip);
    if (!first) {
        return probe.skip(skip);
    }
    // A first session serves just to list the pins. Their host pin numbers are then used in the
    // later sessions.
    std::vector<int32_t> pins;
    for (const AudioPin &p : first->engine().pins()) {
        // Keeps pins that have a host pin, since that number is what setFloat takes, and that are
        // float inputs but not sample buffers.
        if (p.host_pin >= 0 && !p.sample() && p.input() && p.description.datatype == DT_FLOAT) {
            pins.push_back(p.host_pin);
        }
    }
    first->finish();
    first.reset();
    if (pins.empty()) {
        return probe.skip("the module has no float input that its audio side reads");
    }
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, -0.0f,  std::numeric_limits<float>::quiet_NaN(), inf,
                            -inf, 1e-40f, std::numeric_limits<float>::max(),       -std::numeric_limits<float>::max()};
    constexpr int32_t kFrames = 256;
    for (int32_t pin : pins) {
        for (float value : values) {
            // A new session for each value keeps a state spoiled by one value, such as a filter
            // holding NaN, from being blamed on the next.
            auto session = probe.startSession();
            AudioDriver driver(*session, context.seed);
            const std::string name = pinName(*session, pin);
            // Blocks 0 to 5 run with the value set before the first block, block 6 changes it
            // midway, and blocks 7 to 11 show whether the outputs stay finite afterwards.
            for (int b = 0; b < 12; ++b) {
                if (b == 0) {
                    session->gui().setFloat(pin, value);
                } else if (b == 6) {
                    // Away from the value and back to it at a sample inside the block.
                    session->gui().setFloat(pin, 0.5f);
                    // The offset of 100 must stay below kFrames for the change to land inside the
                    // coming block. The action holds `session` by reference, so the session has to
                    // outlive that block.
                    session->engine().at(session->engine().position() + 100,
                                         [&session, pin, value] { session->gui().setFloat(pin, value); });
                }
                // The five inputs take turns, so block 6, with the change inside it, is fed the
                // sine (6 % 5 = 1), and blocks 4 and 9 are silent.
                const Input &input = normalInputs()[static_cast<std::size_t>(b) % normalInputs().size()];
                driver.block(kFrames, input, 0);
                for (int32_t out : driver.outputs()) {
                    const std::vector<float> samples = driver.samples(out, kFrames);
                    for (int32_t i = 0; i < kFrames; ++i) {
                        if (!std::isfinite(samples[i])) {
                            return probe.fail(pinName(*session, out) + ": sample " + std::to_string(i) + " of block " +
                                              std::to_string(driver.blocks()) + " is " + floatText(samples[i]) +
                                              " with " + name + " set to " + floatText(value) + " and " + input.name +
                                              " fed: outputs stay finite whatever value a float input holds "
                                              "(decide what a NaN, an infinity or a huge value means)");
                        }
                    }
                }
            }
            // Faults are read for each session before it is finished, and the first that did not
            // pass ends the check.
            const Outcome faults = probe.faultsOf(*session);
            if (faults.status != Status::Passed) {
                return faults;
            }
            session->finish();
        }
    }
    return probe.pass();
}

// After the block's samples are in place, the rest of each buffer up to kBufferFrames is filled
// with kGuard. A sample there that no longer has those exact bits was written during the block.
Outcome guardZones(const CheckContext &context) {
    Probe probe(context);
    std::string skip;
    auto session = audioSession(probe, skip);
    if (!session) {
        return probe.skip(skip);
    }
    AudioDriver driver(*session, context.seed);
    // Input buffers are guarded as well as outputs, because a stray write can land in either.
    std::vector<int32_t> all = driver.inputs();
    all.insert(all.end(), driver.outputs().begin(), driver.outputs().end());
    for (int32_t frames : {1, 100, 1024, 5000, AudioInstance::kMaxBlockFrames}) {
        for (int k = 0; k < 3; ++k) {
            driver.block(frames, normalInputs()[0], 0, &kGuard);
            for (int32_t pin : all) {
                if (const int32_t i = driver.engine().findBits(pin, kGuard, false, frames, kBufferFrames); i >= 0) {
                    // The index counts from the start of the buffer. For a 100-frame block, i =
                    // 100 is reported as 1 past the end.
                    return probe.fail(pinName(*session, pin) + ": sample " + std::to_string(i) + " of its buffer, " +
                                      std::to_string(i - frames + 1) + " past the end of a " + std::to_string(frames) +
                                      "-frame block, was written: a module writes only the block's samples");
                }
            }
        }
    }
    return probe.faultsOf(*session);
}

// No copy of the input is kept. Two generators with the same seed produce the noise twice, once
// while the driver fills the buffers and once for the comparison after the block.
Outcome inputsUntouched(const CheckContext &context) {
    Probe probe(context);
    std::string skip;
    auto session = audioSession(probe, skip);
    if (!session) {
        return probe.skip(skip);
    }
    // audioSession accepts a module that has outputs alone, so the lack of inputs needs its own
    // test.
    if (session->engine().sampleInputs().empty()) {
        return probe.skip("the module has no sample inputs");
    }
    AudioDriver driver(*session, context.seed);
    std::vector<std::vector<float>> fed(driver.inputs().size());
    for (int32_t frames : {1, 64, 1024}) {
        for (int k = 0; k < 4; ++k) {
            // The same input twice: what the host wrote is known from a copy made before the block.
            std::mt19937 again(static_cast<std::mt19937::result_type>(context.seed + static_cast<uint64_t>(k)));
            // The generator ignores the driver's random source and draws from `again`. Drawing
            // from the driver's would make the values impossible to replay from the seed here.
            const Input input{"noise", [&](uint64_t, std::mt19937 &) {
                                  return std::uniform_real_distribution<float>(-1.0f, 1.0f)(again);
                              }};
            driver.block(frames, input, 0);
            // Read the inputs back as the host wrote them, in the order it wrote them.
            std::mt19937 replay(static_cast<std::mt19937::result_type>(context.seed + static_cast<uint64_t>(k)));
            // The order must match AudioDriver::block, pin by pin and then sample by sample. With
            // 64 frames, sample 0 of the second pin is the 65th draw, and swapping the loops would
            // report differences that are not there.
            for (std::size_t p = 0; p < driver.inputs().size(); ++p) {
                const std::vector<float> b = driver.samples(driver.inputs()[p], frames);
                for (int32_t i = 0; i < frames; ++i) {
                    const float wrote = std::uniform_real_distribution<float>(-1.0f, 1.0f)(replay);
                    // Comparing bits also catches a change from 0 to -0, which a float comparison
                    // would miss.
                    if (bitsAt(b.data() + i) != bitsOf(wrote)) {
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

// No output sample is examined here. A combination of rate and block size fails through the faults
// its session reports.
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
            // The session is told the new size before blocks of that size run, and the sizes grow
            // within one session while each rate opens its own.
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

} // namespace

// The checks above are reachable from outside through this table alone. Each entry joins an
// identifier, a sentence on what is promised, and the function, which starts its own sessions from
// the context, so no check depends on another having run.
std::vector<Check> audioChecks() {
    return {
        {"audio.outputs-written",
         "Every sample of every output is written in every block (the host fills them with a NaN pattern first).",
         outputsWritten},
        {"audio.finite", "Outputs stay finite for normal input (noise, a full-scale sine, DC, silence).",
         finiteOutputs},
        {"audio.no-subnormals", "Outputs carry no subnormal numbers for normal input, nor in the silence after it.",
         noSubnormals},
        {"audio.edge-values",
         "Float inputs the audio side reads set to 0, -0, NaN, the infinities, a subnormal number and the largest "
         "floats, between blocks and inside one: outputs stay finite.",
         edgeValues},
        {"audio.guard-zones",
         "No sample past the block is written, in any sample buffer (guard zones compared bit for bit).", guardZones},
        {"audio.inputs-untouched", "Input buffers hold after processing exactly what the host wrote into them.",
         inputsUntouched},
        {"audio.settings",
         "With sample inputs fed, blocks of 1 to 16384 frames at sample rates from 1 kHz to 768 kHz run.",
         audioSettings},
    };
}

} // namespace modhost::validate
