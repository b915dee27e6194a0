// The script commands that make the host judge a module's samples: `judge on|off` (every process
// call held to the rules of sample buffers, AudioJudge.h) and `twin on`, a second session on the
// same module that is given every line and runs each block of the first as two blocks split at a
// point drawn from a fixed seed, each again split into stretches where nothing happens. Both see
// the same inputs, values and events at the same samples, so every output sample must be the
// same: a module that ignores buffer_offset, applies a change at the next block's start or
// depends on the block size gives another. With `rate HZ` before `twin on`, the twin is opened at
// that rate while the first session had it set after opening.
#include "script/Script.h"

#include "platform/Interrupt.h"
#include "platform/TextEscaping.h"
#include "script/ScriptCommands.h"
#include "trace/TraceFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>

namespace modhost {

struct Script::Twin {
    CallTrace trace; // never shown
    std::unique_ptr<Session> session;
    std::ostream quiet{nullptr};
    std::unique_ptr<Script> script;
    std::mt19937 random{0x7701u};
    std::vector<std::vector<float>> expected; // the first session's block, one vector an output
    std::vector<std::vector<float>> inputs;   // and its inputs, one vector an input
    bool reported = false;
};

Script::Result Script::judge(const ScriptLine &l) {
    const ScriptWords &w = l.words;
    if (w.count != 2 || (w.word[1] != "on" && w.word[1] != "off")) {
        refuseUsage(l);
    }
    if (w.word[1] == "off") {
        m_judge.reset();
    } else if (m_judge == nullptr) {
        m_judge = std::make_unique<AudioJudge>(m_session);
    }
    return Result::Ok;
}

Script::Result Script::twin(const ScriptLine &l) {
    const ScriptWords &w = l.words;
    if (w.count != 2 || w.word[1] != "on") {
        refuseUsage(l);
    }
    if (m_twin != nullptr) {
        throw ScriptProblem{"the session has a twin already"};
    }
    if (!m_make_twin) {
        throw ScriptProblem{"twin cannot be used here"};
    }
    if (m_session.engine().samplesProcessed() != 0) {
        throw ScriptProblem{"twin on comes before the first block is processed"};
    }
    auto twin = std::make_shared<Twin>();
    try {
        twin->session = m_make_twin(twin->trace, m_session.settings());
    } catch (const SessionError &e) {
        throw ScriptProblem{std::string("the twin cannot be made: ") + e.what()};
    }
    twin->session->engine().setMeasuring(false);
    twin->script = std::make_unique<Script>(*twin->session, twin->quiet, twin->quiet, [](bool) {});
    twin->script->setFileSignalMaker(m_file_signals);
    m_twin = std::move(twin);
    return Result::Ok;
}

void Script::mirror(std::string_view line, const std::string &where) { m_twin->script->runLine(line, where); }

namespace {

bool sameSample(float a, float b) {
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y || (std::isnan(a) && std::isnan(b));
}

} // namespace

void Script::processBlocks(int32_t n) {
    AudioEngine &engine = m_session.engine();
    for (int32_t k = 0; k < n && !interrupted(); ++k) { // Ctrl-C stops between blocks
        if (m_twin == nullptr) {
            engine.runBlock();
            continue;
        }
        const int32_t frames = m_session.audio().blockFrames();
        engine.runBlock(frames);
        Twin &t = *m_twin;
        AudioEngine &other = t.session->engine();
        const std::vector<int32_t> outputs = engine.sampleOutputs();
        // With fewer pins than described a module may rightly leave its outputs alone.
        const bool compare = !t.reported && m_session.audio().alive() && t.session->audio().alive() &&
                             m_session.audio().pinCount() >= static_cast<int32_t>(m_session.pins().size());
        t.expected.resize(outputs.size());
        for (std::size_t p = 0; compare && p < outputs.size(); ++p) {
            t.expected[p].resize(static_cast<std::size_t>(frames));
            engine.readSamples(outputs[p], t.expected[p].data(), frames);
        }
        // An input without a feed keeps what its buffer held (after a reopen, say): the twin's
        // is given the first session's samples, which a feed then writes over as the same.
        const std::vector<int32_t> inputs = engine.sampleInputs();
        t.inputs.resize(inputs.size());
        for (std::size_t p = 0; p < inputs.size(); ++p) {
            t.inputs[p].resize(static_cast<std::size_t>(frames));
            engine.readSamples(inputs[p], t.inputs[p].data(), frames);
        }
        const uint64_t base = engine.samplesProcessed() - static_cast<uint64_t>(frames);
        const int32_t first =
            frames >= 2 ? 1 + static_cast<int32_t>(t.random() % static_cast<uint32_t>(frames - 1)) : frames;
        const int32_t parts[2] = {first, frames - first};
        int32_t done = 0;
        for (int j = 0; j < 2; ++j) {
            const int32_t part = parts[j];
            if (j == 1 && part <= 0) {
                continue; // a block of one frame (or none) is run once
            }
            if (part >= 2) {
                other.at(other.position() + 1 + t.random() % static_cast<uint32_t>(part - 1), [] {});
            }
            for (std::size_t p = 0; p < inputs.size(); ++p) {
                other.writeSamples(inputs[p], t.inputs[p].data() + done, part);
            }
            other.runBlock(part);
            for (std::size_t p = 0; compare && !t.reported && p < outputs.size(); ++p) {
                const std::vector<float> b = other.samples(outputs[p], part);
                for (int32_t i = 0; i < static_cast<int32_t>(b.size()); ++i) {
                    const float want = t.expected[p][static_cast<std::size_t>(done + i)];
                    if (!sameSample(b[i], want)) {
                        t.reported = true;
                        const AudioPin *pin = engine.audioPin(outputs[p]);
                        m_session.audio().sampleFault(
                            "split", displayText(pin != nullptr ? pin->description.name : "?") + ": sample " +
                                         std::to_string(base + static_cast<uint64_t>(done + i)) +
                                         " (counted from the first sample processed) is " + floatText(want) +
                                         " as the session ran it and " + floatText(b[i]) +
                                         " in its twin, which ran that " + std::to_string(frames) +
                                         "-frame block as blocks of " + std::to_string(first) + " and " +
                                         std::to_string(frames - first) +
                                         " frames, each split into stretches: the output must not depend on "
                                         "where blocks and stretches begin, nor on a rate being set after open");
                        break;
                    }
                }
            }
            done += part;
        }
    }
}

} // namespace modhost
