// Checks that render the same input twice, in two ways a host may run it, and compare every
// output sample bit for bit: other block sizes, a block run as several stretches, a sample rate
// set after open, a value change inside a block. A module that ignores buffer_offset, reads a
// rate only when it opens or applies a change at the next block's start shows here, and nowhere
// else.
#include "validate/checks/AudioDriver.h"
#include "validate/checks/Checks.h"

#include "trace/TraceFormat.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <random>

namespace modhost::validate {

namespace {

constexpr uint64_t kTotal = 8192;

// How a render runs: the rate the instances open at (and one set after open, before the first
// block), the block sizes, and what happens before each block (`before(session, first sample,
// frames)`: stretches split with actions that do nothing, a value changed between blocks or
// inside one).
struct RenderPlan {
    std::string name;
    float open_rate = 44100.0f;
    std::optional<float> rate_after_open;
    std::function<int32_t(uint64_t done)> next_block = [](uint64_t) { return 1024; };
    std::function<void(Session &, uint64_t, int32_t)> before;
};

// The whole output of a render of kTotal samples of noise (the same for the same seed) under
// `plan`, one vector an output.
std::vector<std::vector<float>> render(Probe &probe, uint64_t seed, const RenderPlan &plan) {
    SessionSettings settings;
    settings.sample_rate = plan.open_rate;
    auto session = probe.startSession(settings);
    if (plan.rate_after_open) {
        session->setSampleRate(*plan.rate_after_open);
    }
    AudioDriver driver(*session, 0);
    std::vector<std::vector<float>> out(driver.outputs().size());
    std::mt19937 noise(static_cast<std::mt19937::result_type>(seed));
    std::vector<float> signal(kTotal);
    for (float &x : signal) {
        x = std::uniform_real_distribution<float>(-0.5f, 0.5f)(noise);
    }
    const Input input{"noise", [&](uint64_t n, std::mt19937 &) { return signal[n]; }};
    for (uint64_t done = 0; done < kTotal;) {
        const auto frames =
            static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(plan.next_block(done)), kTotal - done));
        session->setBlockSize(frames);
        if (plan.before) {
            plan.before(*session, done, frames);
        }
        driver.block(frames, input, 0);
        for (std::size_t p = 0; p < driver.outputs().size(); ++p) {
            const std::vector<float> b = driver.samples(driver.outputs()[p], frames);
            out[p].insert(out[p].end(), b.begin(), b.end());
        }
        done += static_cast<uint64_t>(frames);
    }
    return out;
}

// The names of the module's sample outputs, or the reason to skip.
std::optional<std::vector<std::string>> outputNames(Probe &probe, std::string &skip) {
    auto session = audioSession(probe, skip);
    if (!session) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (int32_t pin : session->engine().sampleOutputs()) {
        names.push_back(pinName(*session, pin));
    }
    session->finish();
    if (names.empty()) {
        skip = "the module has no sample outputs";
        return std::nullopt;
    }
    return names;
}

// Renders `reference` and then each plan of `plans`, and answers the first output sample where
// one differs, with both values, as a message ending in `why`; "" when all agree.
std::string firstDifference(Probe &probe, uint64_t seed, const std::vector<std::string> &names,
                            const RenderPlan &reference, const std::vector<RenderPlan> &plans, const char *why) {
    const auto expected = render(probe, seed, reference);
    for (const RenderPlan &plan : plans) {
        const auto got = render(probe, seed, plan);
        for (std::size_t p = 0; p < got.size() && p < names.size(); ++p) {
            for (uint64_t n = 0; n < kTotal; ++n) {
                if (bitsAt(&got[p][n]) != bitsAt(&expected[p][n])) {
                    return names[p] + ": sample " + std::to_string(n) + " is " + floatText(got[p][n]) + " " +
                           plan.name + ", " + floatText(expected[p][n]) + " " + reference.name + ": " + why;
                }
            }
        }
    }
    return "";
}

// The outcome of a comparison: failed with the difference, else passed.
Outcome compared(Probe &probe, const std::string &difference) {
    return difference.empty() ? probe.pass() : probe.fail(difference);
}

using OutputNames = std::vector<std::string>;

// A comparison check's frame: `body` runs with the names of the module's sample outputs; the
// check is skipped when there are none (or no audio side).
Outcome comparingOutputs(const CheckContext &context,
                         const std::function<Outcome(Probe &, const OutputNames &)> &body) {
    Probe probe(context);
    std::string skip;
    const auto names = outputNames(probe, skip);
    if (!names) {
        return probe.skip(skip);
    }
    return body(probe, *names);
}

Outcome blockSizeIndependence(const CheckContext &context) {
    return comparingOutputs(context, [&](Probe &probe, const OutputNames &names) {
        std::mt19937 random(static_cast<std::mt19937::result_type>(context.seed));
        RenderPlan reference;
        reference.name = "with blocks of 1024 frames";
        std::vector<RenderPlan> plans(3);
        plans[0].name = "with blocks of 1 frame";
        plans[0].next_block = [](uint64_t) { return 1; };
        plans[1].name = "with blocks of 64 frames";
        plans[1].next_block = [](uint64_t) { return 64; };
        plans[2].name = "with blocks of random sizes from 1 to 3000 frames";
        plans[2].next_block = [&](uint64_t) { return 1 + static_cast<int32_t>(random() % 3000); };
        return compared(probe, firstDifference(probe, context.seed, names, reference, plans,
                                               "the output depends on the block size (a module that works in "
                                               "blocks of its own by design leaves this check out)"));
    });
}

Outcome stretches(const CheckContext &context) {
    return comparingOutputs(context, [&](Probe &probe, const OutputNames &names) {
        std::mt19937 random(static_cast<std::mt19937::result_type>(context.seed));
        RenderPlan reference;
        reference.name = "with each 1024-frame block processed whole";
        RenderPlan split;
        split.name = "with each 1024-frame block processed as stretches (split where events that change nothing fall)";
        split.before = [&](Session &session, uint64_t first, int32_t frames) {
            // Three stops at offsets inside the block, none at 0: the calls after the first start at
            // nonzero buffer offsets.
            for (int k = 0; k < 3 && frames > 1; ++k) {
                const auto offset = 1 + static_cast<uint64_t>(random() % static_cast<uint32_t>(frames - 1));
                session.engine().at(first + offset, [] {});
            }
        };
        return compared(probe, firstDifference(probe, context.seed, names, reference, {split},
                                               "a process call covers samples buffer_offset to buffer_offset + "
                                               "sample_frames - 1 of every buffer, wherever the block is split"));
    });
}

Outcome rateChange(const CheckContext &context) {
    return comparingOutputs(context, [&](Probe &probe, const OutputNames &names) {
        for (float rate : {96000.0f, 22050.0f, 768000.0f}) {
            RenderPlan reference;
            reference.name = "from an instance opened at " + floatText(rate) + " Hz";
            reference.open_rate = rate;
            RenderPlan changed;
            changed.name = "from one opened at 44100 Hz and set to " + floatText(rate) + " Hz before its first block";
            changed.rate_after_open = rate;
            const std::string difference =
                firstDifference(probe, context.seed, names, reference, {changed},
                                "a sample rate set after DM_OPEN holds as one set before it (DM_SET_SAMPLE_RATE "
                                "may come at any time)");
            if (!difference.empty()) {
                return probe.fail(difference);
            }
        }
        return probe.pass();
    });
}

// A float pin the audio side reads, with a value to change it to that differs from its first one.
struct FloatChange {
    int32_t pin;
    std::string name;
    float value;
};

std::vector<FloatChange> floatChanges(Session &session) {
    std::vector<FloatChange> out;
    for (const AudioPin &p : session.engine().pins()) {
        if (p.host_pin < 0 || p.sample() || !p.input() || p.description.datatype != DT_FLOAT) {
            continue;
        }
        const float held = session.gui().floatValue(p.host_pin);
        out.push_back({p.host_pin, displayText(p.description.name), held == 0.5f ? 0.25f : 0.5f});
    }
    return out;
}

Outcome changeOnSample(const CheckContext &context) {
    return comparingOutputs(context, [&](Probe &probe, const OutputNames &names) {
        std::vector<FloatChange> changes;
        {
            auto session = probe.startSession();
            changes = floatChanges(*session);
            session->finish();
        }
        if (changes.empty()) {
            return probe.skip("the module has no float input that its audio side reads");
        }
        // The change lands 300 samples into the fourth 1024-frame block.
        constexpr uint64_t kAt = 3 * 1024 + 300;
        for (const FloatChange &change : changes) {
            RenderPlan reference;
            reference.name = "with " + change.name + " set to " + floatText(change.value) +
                             " between blocks, at sample " + std::to_string(kAt);
            // Blocks of 1024, but one that ends at kAt.
            reference.next_block = [](uint64_t done) {
                return done < kAt && done + 1024 > kAt ? static_cast<int32_t>(kAt - done) : 1024;
            };
            reference.before = [change](Session &session, uint64_t first, int32_t) {
                if (first == kAt) {
                    session.gui().setFloat(change.pin, change.value);
                }
            };
            RenderPlan inside;
            inside.name = "with the change inside a 1024-frame block";
            inside.before = [change](Session &session, uint64_t first, int32_t frames) {
                if (first <= kAt && kAt < first + static_cast<uint64_t>(frames)) {
                    session.engine().at(kAt, [&session, change] { session.gui().setFloat(change.pin, change.value); });
                }
            };
            const std::string difference =
                firstDifference(probe, context.seed, names, reference, {inside},
                                "a value change takes effect at the sample of its status event, inside a block as "
                                "between blocks");
            if (!difference.empty()) {
                return probe.fail(difference);
            }
        }
        return probe.pass();
    });
}

} // namespace

std::vector<Check> audioComparisonChecks() {
    return {
        {"audio.block-size-independence",
         "The same input gives the same output at blocks of 1, 64 and random sizes as at 1024 frames (leave it "
         "out with --exclude for a module that works in blocks of its own by design).",
         blockSizeIndependence},
        {"audio.stretches",
         "A block processed as several stretches at nonzero buffer offsets gives the output of the block "
         "processed whole.",
         stretches},
        {"audio.rate-change",
         "An instance whose sample rate is set after open gives the output of one opened at that rate.", rateChange},
        {"audio.change-on-sample",
         "A float input changed inside a block gives the output of the same change between two blocks at that "
         "sample.",
         changeOnSample},
    };
}

} // namespace modhost::validate
