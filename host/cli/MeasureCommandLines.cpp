// The command lines of the commands that measure a module or put sound through it: `render`,
// `bench` and `response`.
#include "cli/CommandTable.h"
#include "cli/OptionChecks.h"
#include "commands/BenchCommand.h"
#include "commands/RenderCommand.h"
#include "commands/ResponseCommand.h"
#include "script/Numbers.h"

#include <cmath>
#include <cstdint>

namespace modhost {

namespace {

// What bench and response both take first: LIB, --module, --script and --rate.
struct MeasuredTexts {
    // Both stay text until run() reads them through an OptionReader, so an empty string means the
    // option was not given and the default in the settings stands.
    std::string module, rate;
};

// CLI11 keeps references to library, script and texts and writes to them only when it parses, long
// after this returns. The callers therefore pass members of their command line object, never
// locals of the constructor.
void measuredOptions(CLI::App &command, std::string &library, std::string &script, MeasuredTexts &texts) {
    libraryArgument(command, library);
    moduleOption(command, texts.module, notAnOption());
    command.add_option("--script", script, "session commands run first (pin values)")->check(notAnOption());
    command.add_option("--rate", texts.rate, "sample rate (default 44100)")->check(notAnOption());
}

void figuresOption(CLI::App &command, std::string &json_file) {
    command
        .add_option(
            "--json", json_file,
            "also write the figures as JSON to this file ('-': standard output, the table then to standard error)")
        ->check(notAnOption());
}

// An option given once for each value.
CLI::Option *repeated(CLI::Option *option) {
    // CLI11 lets an option bound to a vector take several values in a row, so `--block 64 LIB`
    // would swallow LIB as a second block size. expected(1) ends each use after one value, and
    // TakeAll keeps the values of all uses in order, so `--block 64 --block 256` gives both.
    return option->check(notAnOption())->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// The constructor binds options to the members, CLI11 fills them while parsing, and run() then
// turns the number texts into settings. The object must stay at its address from construction to
// the end of the parse, since the bindings point into it.
class RenderLine : public CommandLine {
  public:
    explicit RenderLine(CLI::App &command);
    int run(const Invocation &call) override;

  private:
    RenderOptions m_options;
    // These have rules of their own to pass, so they wait as text for run(); file names and flags
    // go straight into m_options.
    std::string m_module, m_rate, m_block, m_format, m_copies, m_tolerance;
};

RenderLine::RenderLine(CLI::App &command) : CommandLine(command) {
    libraryArgument(command, m_options.library);
    command.add_option("--in", m_options.in_file, "the input sound file; its channels feed the sample inputs")
        ->required()
        ->check(notEmpty());
    command.add_option("--out", m_options.out_file, "the WAV file the sample outputs are written to")
        ->required()
        ->check(notEmpty());
    command
        .add_option("--script", m_options.script,
                    "session commands run before the first block; `at SAMPLE COMMAND` when processing reaches SAMPLE")
        ->check(notEmpty());
    command.add_option("--block", m_block, "frames a block (default 1024, up to 16384)")->check(notEmpty());
    command.add_option("--rate", m_rate, "sample rate (default: the input file's)")->check(notEmpty());
    moduleOption(command, m_module, notEmpty());
    command
        .add_option("--copies", m_copies,
                    "copies of the last pin the host holds when it carries IO_REPEAT_LAST (default 0); "
                    "sample copies are rendered like any pin")
        ->check(notEmpty());
    command.add_option("--format", m_format, "samples of OUT: float32 (default), int16, int24, int32")
        ->check(notEmpty());
    command.add_option("--plot", m_options.plot_file, "also draw the input and output signals into this PNG file")
        ->check(notEmpty());
    // The option is kept in a variable because --tolerance and --compare-update are tied to it
    // below. With needs(), CLI11 refuses either of them without --compare during the parse, so
    // run() need not test for that.
    CLI::Option *compare =
        command
            .add_option("--compare", m_options.compare_file,
                        "compare OUT with this reference file sample for sample; status 1 when they differ")
            ->check(notEmpty());
    command.add_option("--tolerance", m_tolerance, "the difference --compare lets pass (default 0: exact)")
        ->check(notEmpty())
        ->needs(compare);
    command.add_flag("--compare-update", m_options.compare_update, "write the --compare file from OUT instead")
        ->needs(compare);
    command.add_flag(
        "--sync", m_options.sync,
        "have OUT's bytes reach the disk before it takes its name (a power cut then leaves the old OUT or the new)");
    command.footer("Exit status: 0 ok, 1 an expect of the script failed or OUT differs from the --compare\n"
                   "reference, 2 usage or an input that cannot be read, 3 the library cannot be loaded, 4 the\n"
                   "module broke a rule of the protocol (OUT not written), 5 out of memory, 6 OUT, the plot or\n"
                   "the reference (--compare-update) could not be written, 8 the module crashed, 9 it called\n"
                   "abort(), 130 interrupted (OUT not written).");
}

// Nothing is rendered until every text has been read: the first problem stops the later readings,
// and render() is reached only with a complete set of options.
int RenderLine::run(const Invocation &call) {
    // The readings go into a copy, so m_options stays as the command line filled it.
    RenderOptions o = m_options;
    OptionReader read;
    read.integer("--module", m_module, 0, INT32_MAX, o.settings.module);
    // An empty m_block leaves the block size RenderOptions starts with; a given one must be at
    // least 1, so `--block 0` is a usage error and not a request for the default.
    read.integer("--block", m_block, 1, AudioInstance::kMaxBlockFrames, o.settings.block_size);
    // The test for a given rate is needed here, although the reader skips empty texts itself:
    // without it an absent --rate would store the local's 0 as the sample rate and set rate_given.
    // `--rate 48000` stores 48000.0f and sets the flag.
    if (!m_rate.empty()) {
        // OUT is a WAV file: its rate is a whole number of Hz, and the module is told it exactly.
        int32_t rate = 0;
        read.integer("--rate", m_rate, 1, kMostRenderRate, rate);
        o.settings.sample_rate = static_cast<float>(rate);
        o.rate_given = true;
    }
    read.integer("--copies", m_copies, 0, Session::kCopyLimit, o.settings.copies);
    read.nonNegative("--tolerance", m_tolerance, o.tolerance);
    // ok() comes first so that an earlier problem is the one reported. An absent --format skips
    // the parse and leaves o.format at its default; a name parseSampleFormat does not know is
    // quoted back in the message.
    if (read.ok() && !m_format.empty() && !parseSampleFormat(m_format, o.format)) {
        read.refuse("--format takes float32, int16, int24 or int32, not '" + m_format + "'");
    }
    if (!read.ok()) {
        return read.fail(call.err);
    }
    return render(o, call.in, call.out, call.err);
}

// Follows the same two steps as RenderLine, with the options shared with ResponseLine declared by
// measuredOptions() and figuresOption().
class BenchLine : public CommandLine {
  public:
    explicit BenchLine(CLI::App &command) : CommandLine(command) {
        measuredOptions(command, m_options.library, m_options.script, m_texts);
        repeated(command.add_option("--block", m_blocks,
                                    "a block size to time; again for more (default 16 64 256 1024 4096)"));
        command.add_option("--seconds", m_seconds, "time for all the repetitions together (default 5)")
            ->check(notAnOption());
        // --against-module means nothing without a second library, so CLI11 refuses it during the
        // parse unless --against is there too.
        CLI::Option *against = command
                                   .add_option("--against", m_options.against,
                                               "a second module library, timed in alternation with the first")
                                   ->check(notAnOption());
        command.add_option("--against-module", m_against_module, "index of the module in LIB2 (default 0)")
            ->check(notAnOption())
            ->needs(against);
        figuresOption(command, m_options.json_file);
        command.footer("Exit status: 0 ok, 1 a module computed on subnormal numbers, 2 usage, 3 a library cannot\n"
                       "be loaded, 4 a module broke a rule of the protocol, 5 out of memory, 6 the report could\n"
                       "not be written, 8 a module crashed, 9 it called abort().");
    }
    int run(const Invocation &call) override {
        BenchOptions o = m_options;
        OptionReader read;
        read.integer("--module", m_texts.module, 0, INT32_MAX, o.settings.module);
        read.integer("--against-module", m_against_module, 0, INT32_MAX, o.against_module);
        read.positive("--rate", m_texts.rate, o.settings.sample_rate);
        // Each text is checked by itself, and order and duplicates are kept: `--block 64 --block
        // 64` puts two entries into o.blocks. With no --block the loop adds nothing. After a
        // refusal the remaining turns push 0, but such a list never reaches bench(), because ok()
        // is tested first.
        for (const std::string &text : m_blocks) {
            int32_t block = 0;
            read.integer("--block", text, 1, AudioInstance::kMaxBlockFrames, block);
            o.blocks.push_back(block);
        }
        read.positive("--seconds", m_seconds, o.seconds);
        if (!read.ok()) {
            return read.fail(call.err);
        }
        return bench(o, call.in, call.out, call.err);
    }

  private:
    BenchOptions m_options;
    MeasuredTexts m_texts;
    std::string m_seconds, m_against_module;
    std::vector<std::string> m_blocks;
};

class ResponseLine : public CommandLine {
  public:
    explicit ResponseLine(CLI::App &command);
    int run(const Invocation &call) override;

  private:
    ResponseOptions m_options;
    MeasuredTexts m_texts;
    std::string m_thd, m_level;
    // One HZ:DB[:TOL] text for each --expect, in the order given; run() parses them.
    std::vector<std::string> m_expects;
};

ResponseLine::ResponseLine(CLI::App &command) : CommandLine(command) {
    measuredOptions(command, m_options.library, m_options.script, m_texts);
    command.add_option("--in", m_options.in_pin, "the sample input measured from (default the first)")
        ->check(notAnOption());
    repeated(command.add_option("--out", m_options.out_pins, "a sample output measured; again for more (default all)"));
    command.add_option("--plot", m_options.plot_file, "also draw magnitude and phase into this PNG file")
        ->check(notAnOption());
    figuresOption(command, m_options.json_file);
    repeated(command.add_option(
        "--expect", m_expects,
        "HZ:DB[:TOL]: status 1 unless the magnitude at HZ is DB within TOL dB (default 0.1); again for more"));
    CLI::Option *thd =
        command.add_option("--thd", m_thd, "also the harmonics of a sine at this frequency")->check(notAnOption());
    command.add_option("--level", m_level, "the sine's level in dBFS for --thd (default -6)")
        ->check(notAnOption())
        ->needs(thd);
    command.footer("Exit status: 0 ok, 1 an --expect missed, 2 usage, 3 the library cannot be loaded, 4 the\n"
                   "module broke a rule of the protocol, 5 out of memory, 6 the report or the plot could not\n"
                   "be written, 8 the module crashed, 9 it called abort().");
}

int ResponseLine::run(const Invocation &call) {
    ResponseOptions o = m_options;
    OptionReader read;
    read.integer("--module", m_texts.module, 0, INT32_MAX, o.settings.module);
    read.positive("--rate", m_texts.rate, o.settings.sample_rate);
    // Expectations are parsed only while no problem is known, so the first bad one is the one
    // reported.
    for (const std::string &text : m_expects) {
        ResponseExpect e;
        if (read.ok()) {
            // parseResponseExpect answers with the problem as text. An empty answer passed to
            // refuse() leaves the reader ok, so no separate success test is needed.
            read.refuse(parseResponseExpect(text, e));
            o.expects.push_back(e);
        }
    }
    // The value goes through a local, and o.thd_hz is assigned only when --thd was given; an
    // absent option must not store the local's 0 as a frequency.
    if (!m_thd.empty()) {
        double hz = 0.0;
        read.positive("--thd", m_thd, hz);
        o.thd_hz = hz;
    }
    float level = 0.0f;
    // OptionReader has no reading for values up to 0, so the range is tested here. -6 and 0 pass
    // and 3 is refused. isfinite() is needed besides the comparison because `level > 0` is false
    // for NaN.
    if (read.ok() && !m_level.empty() &&
        (parseFloat(m_level, level) != NumberStatus::Ok || !std::isfinite(level) || level > 0.0f)) {
        read.refuse("--level takes a level in dBFS up to 0, not '" + m_level + "'");
    }
    // Without this test an absent --level would replace the default in ResponseOptions with 0
    // dBFS, a full-scale sine.
    if (!m_level.empty()) {
        o.level_db = level;
    }
    if (!read.ok()) {
        return read.fail(call.err);
    }
    return response(o, call.in, call.out, call.err);
}

} // namespace

// HostsModule::Yes marks a command that runs the module in this process, which is what
// modhostHostsModule() reports so that a crash ends with the status for one. A new command that
// loads a module needs the mark as well.
CommandEntry renderEntry() {
    return {"render", "Render a sound file (WAV) through a module into another", false, declareLine<RenderLine>(),
            HostsModule::Yes};
}

CommandEntry benchEntry() {
    return {"bench", "Time a module's process calls, and find arithmetic on subnormal numbers", false,
            declareLine<BenchLine>(), HostsModule::Yes};
}

CommandEntry responseEntry() {
    return {"response", "Measure a module's frequency and phase response, latency and harmonics", false,
            declareLine<ResponseLine>(), HostsModule::Yes};
}

} // namespace modhost
