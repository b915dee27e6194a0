// The script commands of the audio side: what feeds a sample input, what a sample pin held over
// the last `process`, and commands run at a sample position.
#include "script/Script.h"

#include "platform/TextEscaping.h"
#include "script/Numbers.h"
#include "script/ScriptCommands.h"
#include "trace/TraceFormat.h"

#include <cmath>
#include <ostream>

namespace modhost {

namespace {

// What `expect` on samples allows when no tolerance is given: float rounding of values near 1.
constexpr float kDefaultTolerance = 1e-6f;

// Parsing and finiteness are two separate refusals, because inf and nan are valid number words for
// parseFloat and would otherwise get through. `what` opens the first message and is the subject of
// the second, so it has to read well in both places.
float finiteArgument(const std::string &what, std::string_view word) {
    float value = 0.0f;
    const NumberStatus status = parseFloat(word, value);
    if (status != NumberStatus::Ok) {
        throw ScriptProblem{what + ": " + floatProblem(word, status)};
    }
    if (!std::isfinite(value)) {
        throw ScriptProblem{what + " takes a finite number, not " + excerpt(word)};
    }
    return value;
}

// Narrows only for printing: expectSamples compares the unrounded double, so two figures that
// print alike can still differ.
std::string figure(double value) { return floatText(static_cast<float>(value)); }

// "set, pulse or event": what `at` may run.
std::string deferredCommands() {
    std::vector<std::string_view> names;
    for (const ScriptCommand &command : scriptCommands()) {
        if (command.at_runs) {
            names.push_back(command.name);
        }
    }
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k) {
        // With three names, k = 0 gets no separator, k = 1 gets ", " and k = 2, the last, gets "
        // or ". The test for k == 0 comes first, so a single name stands alone.
        text += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + std::string(names[k]);
    }
    return text;
}

} // namespace

// False for a pin the engine does not know. setSamples, expectSamples and showSamples dereference
// the same lookup without a test, so they may be called only for a pin known to exist.
bool Script::isSamplePin(int32_t pin) const {
    const AudioPin *p = m_session.engine().audioPin(pin);
    return p != nullptr && p->sample();
}

// Builds the whole signal before it touches the engine, so a line refused by any of the checks
// leaves the pin's present feed in place.
void Script::setSamples(int32_t pin, const ScriptWords &w) {
    AudioEngine &engine = m_session.engine();
    const AudioPin &p = *engine.audioPin(pin);
    const std::string name = displayText(p.description.name);
    const char *usage = "set IN VALUE | set IN sine FREQ | set IN impulse | set IN noise SEED | set IN file PATH";
    if (!p.input()) {
        throw ScriptProblem{name + " is a sample output: the module writes its samples (show " + name + " and expect " +
                            name + " read them)"};
    }
    if (!m_session.audio().alive()) {
        throw ScriptProblem{"the audio-side instance is closed (reopen makes it again)"};
    }
    // Words are counted from the command's name: 0 is `set`, 1 the pin, 2 the kind or value, 3 the
    // kind's argument.
    const std::string_view kind = w.word[2];
    std::unique_ptr<Signal> signal;
    // Tested before the number branch, which takes every other three-word line and would refuse
    // this word as a bad value.
    if (w.count == 3 && kind == "impulse") {
        signal = impulseSignal();
    } else if (w.count == 3) {
        float value = 0.0f;
        const NumberStatus status = parseFloat(kind, value);
        if (status != NumberStatus::Ok) {
            throw ScriptProblem{"bad value for " + name + ": " + floatProblem(kind, status) + " (" + usage + ")"};
        }
        // Only the parse is checked here, so inf and nan can be fed on purpose, unlike a sine's
        // frequency, which must be finite.
        signal = constantSignal(value);
    } else if (w.count == 4 && kind == "sine") {
        const float frequency = finiteArgument("sine FREQ", w.word[3]);
        if (frequency < 0.0f) {
            throw ScriptProblem{"sine takes a frequency of 0 Hz or more, not " + excerpt(w.word[3])};
        }
        signal = sineSignal(frequency, m_session.settings().sample_rate);
    } else if (w.count == 4 && kind == "noise") {
        uint64_t seed = 0;
        if (!parseSeed(w.word[3], seed)) {
            throw ScriptProblem{"noise takes a seed from 0 to 18446744073709551615, not " + excerpt(w.word[3])};
        }
        // Folds the 64-bit seed into 32 bits so that the upper half counts too. Seeds below 2^32
        // stay as they are; 4294967296 has a low half of 0 and a high half of 1, so it gives the
        // same noise as seed 1.
        signal = noiseSignal(static_cast<uint32_t>(seed ^ (seed >> 32)));
    } else if (w.count == 4 && kind == "file") {
        std::string path(w.word[3]), problem;
        // A bare word is used as the path unchanged. Only a leading quote sends it through
        // parseQuoted, which replaces `path` with the decoded text.
        if (!path.empty() && path.front() == '"' && !parseQuoted(w.word[3], path, problem)) {
            throw ScriptProblem{"bad file name: " + problem};
        }
        if (!m_file_signals) {
            throw ScriptProblem{"this modhost reads no sound files"};
        }
        const std::vector<int32_t> inputs = engine.sampleInputs();
        std::size_t position = 0;
        // Finds the pin's rank among the sample inputs, not its index among all pins: with inputs
        // 2, 5 and 7, pin 5 gets position 1.
        while (position < inputs.size() && inputs[position] != pin) {
            ++position;
        }
        signal = m_file_signals(path, position);
    } else {
        throw ScriptProblem{std::string("usage: ") + usage};
    }
    // Each branch above has either made a signal or thrown. Ownership passes to the engine here.
    engine.feed(pin, std::move(signal));
}

// A malformed line throws ScriptProblem, while samples that miss the expectation write to m_err
// and return ExpectFailed, so callers can tell the two apart.
Script::Result Script::expectSamples(int32_t pin, const ScriptWords &w, const std::string &where) {
    const AudioEngine &engine = m_session.engine();
    const std::string name = displayText(engine.audioPin(pin)->description.name);
    const char *usage = "expect OUT [peak|rms] VALUE [TOLERANCE]";
    std::size_t k = 2;
    std::string what = "every sample";
    if (w.word[k] == "peak" || w.word[k] == "rms") {
        what = std::string(w.word[k]);
        ++k;
    }
    // k is now the index of VALUE, and one more word may follow it. `expect OUT peak 0.5 0.01` has
    // k = 3 and count 5, which is k + 2; `expect OUT peak` has count 3 and is refused before word
    // 3 is read.
    if (w.count != k + 1 && w.count != k + 2) {
        throw ScriptProblem{std::string("usage: ") + usage};
    }
    const float value = finiteArgument("the value expected of " + name, w.word[k]);
    const float tolerance = w.count == k + 2 ? finiteArgument("the tolerance", w.word[k + 1]) : kDefaultTolerance;
    if (tolerance < 0.0f) {
        throw ScriptProblem{"the tolerance takes a number of 0 or more, not " + excerpt(w.word[k + 1])};
    }
    const SampleStats s = engine.stats(pin);
    std::string actual;
    // An empty run or a single sample that is not finite fails the check whatever the other
    // figures say.
    bool held = s.count > 0 && s.not_finite == 0;
    if (what == "every sample") {
        // If both extremes lie in the band, so does every sample between them. For 0.5 with
        // tolerance 0.25, a range of 0.3 to 0.7 holds and one of 0.3 to 0.8 fails.
        held = held && s.minimum >= value - tolerance && s.maximum <= value + tolerance;
        actual = "from " + figure(s.minimum) + " to " + figure(s.maximum);
    } else {
        const double figured = what == "peak" ? s.peak : s.rms();
        held = held && std::fabs(figured - value) <= tolerance;
        actual = figure(figured);
    }
    if (held) {
        return Result::Ok;
    }
    m_err << where << ": expect failed: " << name << ": expected " << (what == "every sample" ? "every sample" : what)
          << " within " << figure(tolerance) << " of " << figure(value) << ", actual ";
    // With no samples, `actual` was formatted from empty statistics, so it is left out of the
    // message.
    if (s.count == 0) {
        m_err << "no samples (process N runs blocks)\n";
    } else {
        m_err << actual << " over " << s.count << " samples";
        if (s.not_finite != 0) {
            m_err << ", " << s.not_finite << " of them not finite";
        }
        m_err << '\n';
    }
    return Result::ExpectFailed;
}

void Script::showSamples(int32_t pin) {
    const AudioEngine &engine = m_session.engine();
    const AudioPin &p = *engine.audioPin(pin);
    m_out << displayText(p.description.name) << " = ";
    if (p.input()) {
        const Signal *feed = engine.feedOf(pin);
        // An input that nothing feeds is shown as a constant 0.
        m_out << (feed != nullptr ? feed->describe() : std::string("0")) << ": ";
    }
    const SampleStats s = engine.stats(pin);
    if (s.count == 0) {
        m_out << "no samples yet (process N runs blocks)\n";
        return;
    }
    m_out << "peak " << figure(s.peak) << ", rms " << figure(s.rms()) << " over " << s.count << " samples";
    if (s.not_finite != 0) {
        m_out << ", " << s.not_finite << " not finite";
    }
    if (s.subnormal != 0) {
        m_out << ", " << s.subnormal << " subnormal";
    }
    m_out << "; first";
    // Stops at the smaller of the two bounds, so a short run never prints entries of `first` that
    // no sample filled.
    for (uint64_t k = 0; k < s.count && k < SampleStats::kFirst; ++k) {
        m_out << ' ' << floatText(s.first[k]);
    }
    m_out << "; " << streamStatusName(engine.streamStatus(pin)) << '\n';
}

// Checks what it can now and queues the rest of the line in the engine. Ok means only that the
// command was queued; its own outcome arrives later, through m_deferred.
Script::Result Script::runAt(const ScriptLine &l) {
    const ScriptWords &w = l.words;
    if (w.count < 3) {
        refuseUsage(l);
    }
    AudioEngine &engine = m_session.engine();
    // A position counted from the first sample processed, or with + from where processing is.
    const std::string_view position = w.word[1];
    const bool relative = !position.empty() && position.front() == '+';
    uint64_t sample = 0;
    // The second test keeps the addition below from wrapping round: at position 100, the largest N
    // accepted after + is UINT64_MAX - 100.
    if (!parseSeed(relative ? position.substr(1) : position, sample) ||
        (relative && sample > UINT64_MAX - engine.position())) {
        throw ScriptProblem{"at takes a sample position from 0 up (counted from the first sample processed), or +N "
                            "samples from now, not " +
                            excerpt(w.word[1])};
    }
    if (relative) {
        sample += engine.position();
    }
    const std::string_view command = w.word[2];
    const ScriptCommand *deferred = findScriptCommand(command);
    // The row of `at` does not carry at_runs itself, so one `at` cannot defer another.
    if (deferred == nullptr || !deferred->at_runs) {
        throw ScriptProblem{"at runs " + deferredCommands() + " at a sample position, not " + excerpt(command)};
    }
    if (deferred->pin_first && w.count >= 4) {
        pinArgument(w.word[3]); // an unknown pin is told now, not when the sample comes
    }
    // The current position itself is still allowed: with processing at 256, sample 255 is refused
    // and 256 is accepted.
    if (sample < engine.position()) {
        throw ScriptProblem{"sample " + std::to_string(sample) + " has been processed already (processing is at " +
                            std::to_string(engine.position()) + ")"};
    }
    // The subtraction is valid only because the words are views into l.text. In `at 100 set Gain
    // 0.5` the command starts at offset 7, so `rest` is `set Gain 0.5`, with its spacing and
    // quotes untouched.
    const std::string rest(l.text.substr(static_cast<std::size_t>(command.data() - l.text.data())));
    const std::string place = l.where + " (at sample " + std::to_string(sample) + ")";
    // `rest` and `place` are captured as copies because the call comes after this line is gone.
    // `this` is a plain pointer, so the Script must outlive whatever it has queued.
    engine.at(sample, [this, rest, place] {
        if (m_deferred_run) {
            m_deferred_run(m_session.engine().position());
        }
        // Deferred lines are not handed to a twin: it runs its own `at`.
        m_deferred_running = true;
        const Result r = runLine(rest, place);
        m_deferred_running = false;
        // Keeps the gravest result: an Error replaces anything, while a failed expectation is
        // recorded only over Ok and so cannot hide an earlier Error.
        if (r == Result::Error || (r == Result::ExpectFailed && m_deferred == Result::Ok)) {
            m_deferred = r;
        }
    });
    return Result::Ok;
}

} // namespace modhost
