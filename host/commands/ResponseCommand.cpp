/*
 * Measures what a module does to an impulse and, when asked, to a sine, then reports it as text,
 * JSON and a plot. response() drives the steps: it checks the request, opens the module, picks the
 * pins, records and judges, finishes the module and only then writes. The figures gather in one
 * OutputResponse per measured output, which pickPins creates and measure fills, so that order must
 * stay. The expectations are judged from the recorded impulse responses, without running the
 * module again. A report or plot that cannot be written replaces the status reached by then.
 */
#include "commands/ResponseCommand.h"

#include "commands/CommandFiles.h"

#include "commands/ExitStatus.h"
#include "commands/MeasuredModule.h"
#include "commands/ResponseAnalysis.h"
#include "media/ResponsePlot.h"
#include "script/Numbers.h"
#include "trace/TraceFormat.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace modhost {

namespace {

constexpr double kImpulseSeconds = 1.5;
// Bounds the memory and time of a run at very high rates: 1.5 seconds reach this limit of 2097152
// frames only at about 1.4 MHz.
constexpr int64_t kMostFrames = int64_t{1} << 21;
// The first part of the sine is run but not kept, so that the module's start-up transient stays
// out of the harmonics.
constexpr double kSettleSeconds = 0.25, kSineSeconds = 1.0;

// Wraps the sine source to give it a level: fill lets the inner signal write the block, then
// scales that block in place. m_amplitude is a linear factor, not decibels.
class ScaledSine : public Signal {
  public:
    ScaledSine(double hz, double rate, double amplitude) : m_sine(sineSignal(hz, rate)), m_amplitude(amplitude) {}
    void fill(SignalOut out) override {
        m_sine->fill(out);
        for (int32_t k = 0; k < out.frames(); ++k) {
            out.set(k, static_cast<float>(out.at(k) * m_amplitude));
        }
    }
    int32_t status() const override { return kStreamChanging; }
    std::string describe() const override { return m_sine->describe(); }

  private:
    std::unique_ptr<Signal> m_sine;
    double m_amplitude;
};

// What one output did.
struct OutputResponse {
    int32_t pin = -1;
    std::string name;
    std::vector<double> impulse;
    // Index k belongs to hz[k] of the table; the reports and the plot walk both together and rely
    // on equal lengths.
    std::vector<std::complex<double>> points; // at the frequencies of the table
    int64_t latency = -1;
    double tail = 0.0;
    Harmonics harmonics;
};

// One expectation held against one output, so two expectations on a module with three measured
// outputs give six of these.
struct ExpectResult {
    ResponseExpect expect;
    std::string output;
    double measured = 0.0;
    bool holds = false;
};

// Rounds up to whole frames, so 0.25 seconds at 11025 Hz (2756.25) become 2757, and never answers
// more than kMostFrames.
int64_t framesOf(double seconds, double rate) {
    return std::min<int64_t>(kMostFrames, static_cast<int64_t>(std::ceil(seconds * rate)));
}

// Runs `frames` frames through the engine in blocks of the session's size and keeps each
// output's samples, the last `kept` of them.
void record(MeasuredModule &m, std::vector<OutputResponse> &outputs, int64_t frames, int64_t kept,
            std::vector<std::vector<double>> &samples) {
    // Starts from empty lists on each call, as measure passes the same vector twice and has moved
    // its contents out in between.
    samples.assign(outputs.size(), {});
    for (int64_t done = 0; done < frames;) {
        // The last block is cut to what remains: 72000 frames in blocks of 512 end with one of
        // 320.
        const auto n = static_cast<int32_t>(std::min<int64_t>(frames - done, m.session().audio().blockFrames()));
        m.engine().runBlock(n);
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            const std::vector<float> b = m.engine().samples(outputs[k].pin, n);
            for (int32_t i = 0; i < static_cast<int32_t>(b.size()); ++i) {
                // done + i is the frame's place in the whole run. With 60000 frames and 48000
                // kept, frames 0 to 11999 are dropped; with kept equal to frames nothing is.
                if (done + i >= frames - kept) {
                    samples[k].push_back(static_cast<double>(b[i]));
                }
            }
        }
        done += n;
    }
}

std::string fixed(const char *format, double value) {
    // C lets printf write infinity as "inf" or "infinity", so it is spelled out here. A silent
    // output gets here through decibels, which answers -infinity for 0.
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// JSON has no infinity or NaN, so the level of a silent output becomes null.
nlohmann::json finite(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); }

void writeText(const ResponseOptions &o, const std::string &module, const std::string &input,
               const std::vector<double> &hz, const std::vector<OutputResponse> &outputs,
               const std::vector<ExpectResult> &expects, std::ostream &out) {
    const double rate = o.settings.sample_rate;
    for (const OutputResponse &r : outputs) {
        out << "modhost response: " << module << " at " << floatText(o.settings.sample_rate) << " Hz, "
            << displayText(input) << " to " << displayText(r.name) << ": latency "
            << (r.latency < 0 ? std::string("none (the output stays silent)") : std::to_string(r.latency) + " samples")
            << '\n';
        // This is a share of energy, so 1e-6 means that the last tenth holds more than -60 dB of
        // the whole.
        if (r.tail > 1e-6) {
            out << "note: the impulse response has not died away in " << r.impulse.size()
                << " samples; the lowest frequencies are approximate\n";
        }
        // A full row takes 37 characters with its line end; snprintf cuts a longer one rather than
        // overrun the buffer.
        char line[128];
        std::snprintf(line, sizeof line, "%12s %12s %10s\n", "Hz", "dB", "degrees");
        out << line;
        for (std::size_t k = 0; k < hz.size(); ++k) {
            std::snprintf(line, sizeof line, "%12s %12s %10s\n", fixed("%.1f", hz[k]).c_str(),
                          fixed("%.4f", decibels(r.points[k])).c_str(), fixed("%.2f", degrees(r.points[k])).c_str());
            out << line;
        }
        if (o.thd_hz) {
            const Harmonics &h = r.harmonics;
            out << "harmonics of a sine at " << fixed("%g", *o.thd_hz) << " Hz, " << fixed("%g", o.level_db)
                << " dBFS in: fundamental " << fixed("%.2f", decibels(h.fundamental)) << " dBFS";
            for (std::size_t k = 0; k < h.levels.size(); ++k) {
                // Levels are relative to the fundamental, and the first entry is harmonic 2, hence
                // k + 2. With both at 0 the quotient is NaN, which decibels turns into -infinity,
                // so "-inf" is shown.
                out << ", H" << k + 2 << " " << fixed("%.1f", decibels(h.levels[k] / h.fundamental)) << " dB";
            }
            // The same ratio in two forms: a thd of 0.01 reads as 1 % and -40 dB.
            out << "; THD " << fixed("%.4g", 100.0 * h.thd) << " % (" << fixed("%.1f", decibels(h.thd)) << " dB)\n";
        }
    }
    (void)rate;
    for (const ExpectResult &e : expects) {
        out << "expect " << fixed("%g", e.expect.hz) << " Hz: " << fixed("%g", e.expect.db) << " ± "
            << fixed("%g", e.expect.tolerance) << " dB: " << displayText(e.output) << " is "
            << fixed("%.4f", e.measured) << " dB: " << (e.holds ? "holds" : "MISSED") << '\n';
    }
}

std::string jsonReport(const ResponseOptions &o, const std::string &module, const std::string &input,
                       const std::vector<double> &hz, const std::vector<OutputResponse> &outputs,
                       const std::vector<ExpectResult> &expects) {
    nlohmann::json j;
    j["version"] = 1;
    j["command"] = "response";
    j["library"] = o.library;
    j["module"] = o.settings.module;
    j["module_name"] = module;
    j["rate"] = o.settings.sample_rate;
    j["input"] = input;
    nlohmann::json list = nlohmann::json::array();
    for (const OutputResponse &r : outputs) {
        nlohmann::json out;
        out["output"] = r.name;
        out["latency"] = r.latency < 0 ? nlohmann::json(nullptr) : nlohmann::json(r.latency);
        out["impulse_frames"] = r.impulse.size();
        out["tail_energy"] = r.tail;
        nlohmann::json points = nlohmann::json::array();
        for (std::size_t k = 0; k < hz.size(); ++k) {
            points.push_back({{"hz", hz[k]}, {"db", finite(decibels(r.points[k]))}, {"degrees", degrees(r.points[k])}});
        }
        out["points"] = std::move(points);
        if (o.thd_hz) {
            nlohmann::json levels = nlohmann::json::array();
            for (const double a : r.harmonics.levels) {
                // When the fundamental is 0 the quotient is NaN or infinite, and finite makes null
                // of either once decibels has passed it on.
                levels.push_back(finite(decibels(a / r.harmonics.fundamental)));
            }
            out["thd"] = {{"hz", *o.thd_hz},
                          {"level_db", o.level_db},
                          {"fundamental_db", finite(decibels(r.harmonics.fundamental))},
                          {"harmonics_db", std::move(levels)},
                          {"thd", r.harmonics.thd},
                          {"thd_db", finite(decibels(r.harmonics.thd))}};
        }
        list.push_back(std::move(out));
    }
    j["outputs"] = std::move(list);
    nlohmann::json e = nlohmann::json::array();
    for (const ExpectResult &x : expects) {
        e.push_back({{"hz", x.expect.hz},
                     {"db", x.expect.db},
                     {"tolerance", x.expect.tolerance},
                     {"output", x.output},
                     {"measured_db", finite(x.measured)},
                     {"holds", x.holds}});
    }
    j["expects"] = std::move(e);
    // The replace handler puts U+FFFD for bytes that are not valid UTF-8, for example in a pin's
    // name; the default handler would throw and lose the report.
    return j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace

std::string parseResponseExpect(const std::string &text, ResponseExpect &e) {
    const std::string usage = "--expect takes HZ:DB or HZ:DB:TOL (1000:-3.01:0.05), not '" + text + "'";
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Splits at each colon and keeps empty parts. After a colon at the very end, from equals the
    // text's size, which substr still accepts, giving an empty last part.
    while (true) {
        const std::size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) {
            break;
        }
        from = colon + 1;
    }
    if (parts.size() < 2 || parts.size() > 3) {
        return usage;
    }
    // The third value stays at 0.1 dB when the text has two parts; the loop below overwrites as
    // many values as there are parts.
    float values[3] = {0.0f, 0.0f, 0.1f};
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (parseFloat(parts[k], values[k]) != NumberStatus::Ok || !std::isfinite(values[k])) {
            return usage;
        }
    }
    if (values[0] <= 0.0f || values[2] <= 0.0f) {
        return "--expect: the frequency and the tolerance must be above 0, not '" + text + "'";
    }
    // Reached only once all parts have passed, so a refused text leaves the caller's e as it was.
    e = {values[0], values[1], values[2]};
    return {};
}

namespace {

// Hands back the status it was given, so that a caller can report and return in one statement.
int fail(std::ostream &err, int status, const std::string &problem) {
    err << "modhost: " << displayText(problem) << '\n';
    return status;
}

// What is refused before the module loads; answers 0 or the status.
int checkRequest(const ResponseOptions &o, std::ostream &err) {
    const double rate = o.settings.sample_rate;
    if (!o.plot_file.empty() && !responsePlotsAvailable()) {
        return fail(err, kExitUsage,
                    "--plot: this modhost was built without stb's PNG writer (libstb-dev) and draws no plot");
    }
    if (const FilesProblem files = checkCommandFiles({{"the module library", o.library}, {"the script", o.script}},
                                                     {{"the plot", o.plot_file}, {"the report", o.json_file, true}});
        files.status != 0) {
        return fail(err, files.status, files.message);
    }
    for (const ResponseExpect &e : o.expects) {
        // Half the rate is the limit here, not the table's 0.475: at 48000 Hz an expectation at
        // 23000 Hz is accepted although the table ends before it, since judgeExpects works out its
        // own frequency.
        if (e.hz >= rate / 2.0) {
            return fail(err, kExitUsage,
                        "--expect " + fixed("%g", e.hz) + " Hz: at or above half the rate (" + fixed("%g", rate / 2.0) +
                            " Hz)");
        }
    }
    if (o.thd_hz && (*o.thd_hz <= 0.0 || *o.thd_hz >= rate / 2.0)) {
        return fail(err, kExitUsage,
                    "--thd takes a frequency above 0 and below half the rate (" + fixed("%g", rate / 2.0) +
                        " Hz), not " + fixed("%g", *o.thd_hz));
    }
    return 0;
}

// The pins measured: the input `in_pin` and the outputs. Answers a usage message for a pin the
// module lacks.
std::string pickPins(const ResponseOptions &o, MeasuredModule &m, int32_t &in_pin,
                     std::vector<OutputResponse> &outputs) {
    AudioEngine &engine = m.engine();
    const std::vector<int32_t> inputs = engine.sampleInputs();
    // The first sample input is the default; -1 stands for none and is refused below unless --in
    // names a pin that exists.
    in_pin = inputs.empty() ? -1 : inputs.front();
    if (!o.in_pin.empty()) {
        in_pin = m.samplePin(o.in_pin, true);
        if (in_pin < 0) {
            return "--in " + o.in_pin + ": " + m.name() + " has no sample input of that name";
        }
    }
    if (in_pin < 0) {
        return m.name() + " has no sample input: there is no response to measure";
    }
    for (const int32_t pin : engine.sampleOutputs()) {
        const std::string &name = engine.audioPin(pin)->description.name;
        // Walking the engine's pins rather than the --out names keeps the outputs in the engine's
        // order and measures a name given twice only once.
        if (o.out_pins.empty() || std::find(o.out_pins.begin(), o.out_pins.end(), name) != o.out_pins.end()) {
            outputs.push_back(OutputResponse{pin, name, {}, {}, -1, 0.0, {}});
        }
    }
    // The loop above passes over names that match nothing, so they are looked for here: one wrong
    // --out refuses the request even when others matched.
    for (const std::string &name : o.out_pins) {
        if (m.samplePin(name, false) < 0) {
            return "--out " + name + ": " + m.name() + " has no sample output of that name";
        }
    }
    if (outputs.empty()) {
        return m.name() + " has no sample output: there is no response to measure";
    }
    return {};
}

// The impulse response of each output from `in_pin`, then the harmonics of a sine with --thd.
void measure(const ResponseOptions &o, MeasuredModule &m, int32_t in_pin, const std::vector<double> &hz,
             std::vector<OutputResponse> &outputs) {
    const double rate = o.settings.sample_rate;
    AudioEngine &engine = m.engine();
    for (const int32_t pin : engine.sampleInputs()) {
        // Feeding silence to the other inputs leaves the impulse as the one signal going in, so
        // what is recorded is the path from in_pin.
        engine.feed(pin, pin == in_pin ? impulseSignal() : constantSignal(0.0f));
    }
    std::vector<std::vector<double>> samples;
    const int64_t impulse_frames = framesOf(kImpulseSeconds, rate);
    // The whole run is kept from its first frame, so the index latencyOf finds counts from the
    // start of the run.
    record(m, outputs, impulse_frames, impulse_frames, samples);
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        OutputResponse &r = outputs[k];
        r.impulse = std::move(samples[k]);
        r.latency = latencyOf(r.impulse);
        r.tail = tailEnergy(r.impulse);
        for (const double f : hz) {
            r.points.push_back(responseAt(r.impulse, f, rate));
        }
    }
    if (o.thd_hz) {
        // Replaces the impulse on this pin while the other inputs keep their silence. The module
        // is not restarted, so the settling time also has to cover what is left of the impulse
        // response. A level of -6 dB gives an amplitude of about 0.501.
        engine.feed(in_pin, std::make_unique<ScaledSine>(*o.thd_hz, rate, std::pow(10.0, o.level_db / 20.0)));
        const int64_t kept = framesOf(kSineSeconds, rate);
        // At 48000 Hz this runs 12000 + 48000 frames and keeps the last 48000.
        record(m, outputs, framesOf(kSettleSeconds, rate) + kept, kept, samples);
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            outputs[k].harmonics = harmonicsOf(samples[k], *o.thd_hz, rate);
        }
    }
}

std::vector<ExpectResult> judgeExpects(const ResponseOptions &o, const std::vector<OutputResponse> &outputs) {
    std::vector<ExpectResult> expects;
    for (const ResponseExpect &e : o.expects) {
        for (const OutputResponse &r : outputs) {
            // Computed at the exact frequency asked for, which need not be one of the table's.
            const double measured = decibels(responseAt(r.impulse, e.hz, o.settings.sample_rate));
            // For 1000:-3.01:0.05 a measured -3.04 dB holds, being 0.03 away. A silent output
            // measures -infinity, so its distance is infinite and it misses.
            expects.push_back({e, r.name, measured, std::fabs(measured - e.db) <= e.tolerance});
        }
    }
    return expects;
}

bool drawPlot(const ResponseOptions &o, const std::string &module, const std::string &input,
              const std::vector<double> &hz, const std::vector<OutputResponse> &outputs, std::string &problem) {
    std::vector<ResponseCurve> curves;
    for (const OutputResponse &r : outputs) {
        ResponseCurve c;
        c.name = input + " to " + r.name;
        for (std::size_t k = 0; k < hz.size(); ++k) {
            // Levels go to the plot as they are, so a silent output hands -infinity to
            // drawResponsePlot, unlike the JSON report, which writes null.
            c.points.push_back({hz[k], decibels(r.points[k]), degrees(r.points[k])});
        }
        curves.push_back(std::move(c));
    }
    return drawResponsePlot(o.plot_file, module, curves, o.settings.sample_rate, problem);
}

} // namespace

int response(const ResponseOptions &o, std::istream &in, std::ostream &out, std::ostream &err) {
    if (const int status = checkRequest(o, err); status != 0) {
        return status;
    }
    // MeasuredModule::open takes this by reference, and it is what the command answers when no
    // module comes back.
    int status = kExitOk;
    const std::unique_ptr<MeasuredModule> m =
        MeasuredModule::open(o.library, o.settings, o.script, in, out, err, status);
    if (!m) {
        return status;
    }
    const std::string module = m->name() + " (module " + std::to_string(o.settings.module) + " of " + o.library + ")";
    int32_t in_pin = -1;
    std::vector<OutputResponse> outputs;
    if (const std::string problem = pickPins(o, *m, in_pin, outputs); !problem.empty()) {
        // Once the module is open, a refusal too goes through finish, which takes the status so
        // far and answers the one to return.
        return m->finish(fail(err, kExitUsage, problem), err);
    }
    // A copy of the name, as the reports use it after the module has been finished.
    const std::string input = m->engine().audioPin(in_pin)->description.name;
    const std::vector<double> hz = responseFrequencies(o.settings.sample_rate);
    measure(o, *m, in_pin, hz, outputs);
    const std::vector<ExpectResult> expects = judgeExpects(o, outputs);
    for (const ExpectResult &e : expects) {
        if (!e.holds) {
            // A miss sets the status without ending the command, so the reports and the plot are
            // still written and show by how much it missed.
            status = kExitExpectFailed;
        }
    }
    // Comes after the last use of the engine and before any report, so the status returned at the
    // end already includes what finish made of it.
    status = m->finish(status, err);
    std::ostream &text = tableStream(o.json_file, out, err);
    writeText(o, module, input, hz, outputs, expects, text);
    // Flushing makes a write error show up now, while it can still change the status; it then
    // takes the place of a missed expectation.
    text.flush();
    if (!text) {
        return kExitOutput;
    }
    std::string problem;
    if (!o.json_file.empty() &&
        !writeReport(o.json_file, jsonReport(o, m->name(), input, hz, outputs, expects), out, problem)) {
        return fail(err, kExitOutput, problem);
    }
    // The plot comes last, so when it fails the text and any JSON report have already been
    // written.
    if (!o.plot_file.empty() && !drawPlot(o, m->name(), input, hz, outputs, problem)) {
        return fail(err, kExitOutput, problem);
    }
    return status;
}

} // namespace modhost
