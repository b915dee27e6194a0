/*
 * Turns the command line into a validation run. The constructor binds two subcommands to one
 * Options object, and after parsing run() goes on to the child's single check, the listing or the
 * full run. The full run settles usage errors first, then opens the library once, and makes the
 * reporters after that. While the checks run, two callbacks share the locals of validate(): one
 * feeds the reporters and the failure flag, the other draws the progress bar. The exit status is
 * decided last, from the reports, the interruption and that flag.
 */
#include "validate/ValidateCli.h"

#include "harness/ChildPool.h"
#include "platform/ChildProcess.h"

#include "commands/ExitStatus.h"
#include "commands/OptionChecks.h"
#include "harness/Report.h"
#include "library/ModuleLibrary.h"
#include "platform/FileIdentity.h"
#include "platform/FileRoles.h"
#include "platform/Memcheck.h"
#include "platform/Paths.h"
#include "platform/ProgressBar.h"
#include "platform/TemporaryFile.h"
#include "script/Numbers.h"
#include "textstash_version.h"
#include "trace/TraceFormat.h"
#include "trace/TraceOutput.h"
#include "validate/CheckChild.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <ostream>
#include <random>
#include <regex>
#include <thread>

namespace modhost::validate {

namespace {

constexpr int kExitChecksFailed = 1; // a check failed, crashed or timed out

// At most `limit` bytes of a text the library hands out, which need not end where it should.
std::string boundedText(const char *text, std::size_t limit = 256) {
    if (text == nullptr) {
        return {};
    }
    std::size_t n = 0;
    // The bound is tested before the byte is read, so a text without an end is cut after `limit`
    // bytes and nothing beyond them is touched.
    while (n < limit && text[n] != '\0') {
        ++n;
    }
    return std::string(text, n);
}

// Loads the library once here, as the checks' children will, to tell a library that cannot be
// loaded (exit status 3) from one that breaks rules, and to read the module's name. Answers false
// with the reason.
bool probeLibrary(const std::string &path, int32_t module, std::string &name, std::string &problem) {
    // Declared before the library so that it is destroyed after it; the library was opened with
    // this trace.
    CallTrace trace;
    const std::unique_ptr<ModuleLibrary> library = ModuleLibrary::tryOpen(path, trace, problem);
    if (!library) {
        return false;
    }
    // Zeroed first, so that a field the module leaves unset reads as zero or null. boundedText()
    // takes a null name as an empty one.
    SEModuleProperties properties{};
    if (library->getModuleProperties(module, &properties) == 0) {
        problem = "'" + path + "' has no module " + std::to_string(module) + " (getModuleProperties answers 0 for it)";
        return false;
    }
    // The name is copied into a string of our own here, because the library object goes away when
    // this function returns.
    name = boundedText(properties.name);
    return true;
}

// A report's destination: standard output for "-", else a file of its own.
class ReportOutput {
  public:
    bool open(const std::string &path, std::ostream &standard_output) {
        m_path = path;
        if (path == "-") {
            m_stream = &standard_output;
            return true;
        }
        errno = 0;
        m_file = std::make_unique<std::ofstream>(filePath(path), std::ios::binary | std::ios::trunc);
        // Set even when the file could not be opened, so isOpen() is true then as well. Callers
        // must go by the answer of open().
        m_stream = m_file.get();
        return static_cast<bool>(*m_file);
    }
    bool isOpen() const { return m_stream != nullptr; }
    std::ostream &stream() { return *m_stream; }
    // Flushes and closes; answers whether everything was written.
    bool finish() {
        // A report that was never asked for counts as written, so callers can finish without
        // testing isOpen() first.
        if (m_stream == nullptr) {
            return true;
        }
        // Cleared so that the reason given by writeProblem() does not come from an earlier,
        // unrelated call.
        errno = 0;
        m_stream->flush();
        bool ok = static_cast<bool>(*m_stream);
        if (m_file) {
            // Closing may report an error of its own, so the stream's state is read both before
            // and after it. Standard output is flushed but left open, as others still write to it.
            m_file->close();
            ok = ok && static_cast<bool>(*m_file);
        }
        return ok;
    }
    const std::string &path() const { return m_path; }

  private:
    std::string m_path;
    std::unique_ptr<std::ofstream> m_file;
    std::ostream *m_stream = nullptr;
};

// "cannot write 'FILE': REASON" (or "to standard output") for the last failed system call.
std::string writeProblem(const std::string &path) {
    return path == "-" ? "cannot write to standard output" + because(systemReason()) : cannotWrite("'" + path + "'");
}

// The numbers of a validate run, read from their options; a usage message when one is wrong.
struct RunNumbers {
    int32_t module = 0;
    int32_t jobs = harness::defaultJobs();
    float timeout = 30.0f;
    uint64_t seed = 0;
    // Tells a given seed of 0 from no seed at all; without it, --seed 0 would be replaced by a
    // random one.
    bool seed_given = false;
};

// Reads the texts in a fixed order and stops at the first wrong one, so one message is given at a
// time. An empty text means the option was not given, and the default in `n` stays.
std::string readNumbers(const std::string &module, const std::string &jobs, const std::string &timeout,
                        const std::string &seed, RunNumbers &n) {
    std::string problem;
    if (!module.empty()) {
        problem = intSetting("--module", module, 0, INT32_MAX, n.module);
    }
    if (problem.empty() && !jobs.empty()) {
        problem = intSetting("--jobs", jobs, 1, 1024, n.jobs);
    }
    if (problem.empty() && !timeout.empty()) {
        problem = nonNegativeFloatSetting("--timeout", timeout, n.timeout);
    }
    if (problem.empty() && !seed.empty()) {
        problem = seedSetting("--seed", seed, n.seed);
        n.seed_given = true;
    }
    return problem;
}

} // namespace

struct ValidateCommands::Options {
    CLI::App *validate = nullptr;
    CLI::App *check = nullptr;

    // Numbers are kept as given and read by modhost's own rules (decimal, 0x for hex; a leading 0
    // is no octal), as `modhost run` and `modhost fuzz` read theirs.
    std::string library;
    // These stay empty when the option is absent. The notEmpty() checks on the options refuse an
    // empty value, so the two cases cannot be mixed up.
    std::string module, jobs, timeout, seed;
    std::vector<std::string> include, exclude;
    std::string json, junit;
    bool in_process = false, only_failed = false, list = false, memcheck = false;

    std::string check_library, check_name, check_module, check_seed;
};

ValidateCommands::ValidateCommands(CLI::App &app, const std::vector<Check> &checks, ChildCommand child)
    : m_checks(checks), m_child(std::move(child)), m_options(std::make_unique<Options>()) {
    // The command line library keeps references to these fields and fills them while parsing. The
    // Options object lives on the heap and must stay in place until parsing is done.
    Options &o = *m_options;
    o.validate = app.add_subcommand("validate", "Hold a module library to the rules of the host protocol, each "
                                                "check in a child process of its own");
    CLI::App &v = *o.validate;
    // Not marked as required, because --list works without it; validate() asks for it itself.
    v.add_option("LIB", o.library, "the module library (not needed with --list)")->check(notEmpty());
    v.add_option("--module", o.module, "index of the module in the library (default 0)")
        ->check(notEmpty())
        ->type_name("N");
    // Without allow_extra_args(false) the option would take several values in a row: in `--include
    // RE LIB`, the library would be read as a second pattern.
    v.add_option("--include", o.include, "run only checks whose name matches RE (repeatable)")
        ->check(notEmpty())
        ->allow_extra_args(false)
        ->type_name("RE");
    v.add_option("--exclude", o.exclude, "leave out checks whose name matches RE (repeatable; wins over --include)")
        ->check(notEmpty())
        ->allow_extra_args(false)
        ->type_name("RE");
    v.add_option("--jobs", o.jobs, "checks run side by side, 1 to 1024 (default: the number of cores)")
        ->check(notEmpty())
        ->type_name("N");
    v.add_option("--timeout", o.timeout, "seconds a check may run before its child is ended (default 30; 0: no limit)")
        ->check(notEmpty())
        ->type_name("SECONDS");
    v.add_option("--seed", o.seed, "seed of every random choice (default: a new one, printed)")
        ->check(notEmpty())
        ->type_name("S");
    v.add_option("--json", o.json, "write the results as JSON to FILE, or to standard output for -")
        ->check(notEmpty())
        ->type_name("FILE|-");
    v.add_option("--junit", o.junit, "write the results as JUnit XML to FILE, or to standard output for -")
        ->check(notEmpty())
        ->type_name("FILE|-");
    v.add_flag("--memcheck", o.memcheck,
               "run each check's child under valgrind's memcheck: a memory error fails the check; Linux, a build "
               "without AddressSanitizer");
    v.add_flag("--in-process", o.in_process,
               "run every check in this process, in order (for a debugger; a crash "
               "ends the run)");
    v.add_flag("--only-failed", o.only_failed, "leave the passed checks out of the text output");
    v.add_flag("--list", o.list, "name and describe every check, run none");
    v.footer("Patterns are ECMAScript regular expressions found anywhere in a check's name.\n"
             "Exit status: 0 nothing failed, crashed or timed out; 1 something did; 2 usage error;\n"
             "3 the library cannot be loaded or has no such module; 6 a report cannot be written;\n"
             "130 interrupted (SIGINT, SIGTERM, Ctrl-C): the checks still running were ended; the reports\n"
             "hold the results so far, marked as interrupted.");

    // The child's side of one check; started by the runner, not by people.
    o.check = app.add_subcommand("__check", "Run one check and print its result line");
    // An empty group name hides the subcommand from the help text.
    o.check->group("");
    o.check->add_option("LIB", o.check_library, "the module library")->required()->check(notEmpty());
    o.check->add_option("NAME", o.check_name, "the check")->required();
    o.check->add_option("--module", o.check_module, "index of the module in the library")
        ->check(notEmpty())
        ->type_name("N");
    o.check->add_option("--seed", o.check_seed, "seed of every random choice")->check(notEmpty())->type_name("S");
}

// Defined here, where Options is a complete type, as the unique_ptr needs that to delete it.
ValidateCommands::~ValidateCommands() = default;

bool ValidateCommands::parsed() const { return m_options->validate->parsed() || m_options->check->parsed(); }

int ValidateCommands::run(std::ostream &out, std::ostream &err) {
    // The child's subcommand is looked at first; in the other case `validate` was parsed, and
    // --list decides between its two forms.
    if (m_options->check->parsed()) {
        return check(out, err);
    }
    return m_options->list ? list(out, err) : validate(out, err);
}

int ValidateCommands::check(std::ostream &out, std::ostream &err) {
    const Options &o = *m_options;
    // The module and the seed are both 0 unless the options below say otherwise.
    CheckContext context{o.check_library, 0, 0};
    std::string problem;
    if (!o.check_module.empty()) {
        problem = intSetting("--module", o.check_module, 0, INT32_MAX, context.module);
    }
    if (problem.empty() && !o.check_seed.empty()) {
        problem = seedSetting("--seed", o.check_seed, context.seed);
    }
    if (!problem.empty()) {
        err << "modhost: " << displayText(problem) << '\n';
        return kExitUsage;
    }
    // Done before the check starts, so that the crash handling is in place when the module's code
    // first runs for it.
    prepareCheckChildProcess();
    return runCheckChild(m_checks, o.check_name, context, out, err);
}

// Whether every pattern of --include and --exclude is one modhost takes; says why not.
bool patternsHold(const std::vector<std::string> &include, const std::vector<std::string> &exclude, std::ostream &err) {
    for (const std::vector<std::string> *patterns : {&include, &exclude}) {
        for (const std::string &pattern : *patterns) {
            // Must come before selectChecks(), since the size limits help only if they are applied
            // before the pattern is compiled. The first refused pattern ends the search.
            if (const std::string problem = patternProblem(pattern); !problem.empty()) {
                err << "modhost: " << problem << '\n';
                return false;
            }
        }
    }
    return true;
}

int ValidateCommands::list(std::ostream &out, std::ostream &err) {
    const Options &o = *m_options;
    if (!o.junit.empty()) {
        err << "modhost: --list writes no JUnit report (only --json)\n";
        return kExitUsage;
    }
    // --include and --exclude pick what is listed, as they pick what runs, by the same rules.
    if (!patternsHold(o.include, o.exclude, err)) {
        return kExitUsage;
    }
    std::vector<const Check *> listed;
    // patternsHold() looks at length and nesting alone, so an error of syntax such as an unclosed
    // bracket shows up here.
    try {
        listed = selectChecks(m_checks, o.include, o.exclude);
    } catch (const std::regex_error &e) {
        err << "modhost: a pattern of --include or --exclude is no regular expression: " << e.what() << '\n';
        return kExitUsage;
    }
    ReportOutput json;
    // Opened before anything is printed, so a file that cannot be created gives its message
    // without a half-finished listing.
    if (!o.json.empty() && !json.open(o.json, out)) {
        err << "modhost: " << displayText(writeProblem(o.json)) << '\n';
        return kExitOutput;
    }
    // With the JSON on standard output the table is left out, so that the output remains one JSON
    // document.
    if (o.json != "-") {
        std::size_t width = 0;
        for (const Check *c : listed) {
            width = std::max(width, std::string(c->name).size());
        }
        for (const Check *c : listed) {
            std::string name = c->name;
            // Padding to the longest name lines up the descriptions: with "gain" and "reset" the
            // width is 5, and "gain" gets one space more before the two that separate the columns.
            name.resize(width, ' ');
            out << name << "  " << c->description << '\n';
        }
    }
    if (json.isOpen()) {
        std::ostream &j = json.stream();
        // The array's brackets are written by hand to put one object on each line. An empty
        // selection gives "[", a line break and "]", which is still valid JSON.
        j << '[';
        for (std::size_t i = 0; i < listed.size(); ++i) {
            nlohmann::ordered_json c;
            c["name"] = listed[i]->name;
            c["description"] = listed[i]->description;
            // The replace handler puts a substitute character for bytes that are not UTF-8; by
            // default dump() would throw on them.
            j << (i == 0 ? "\n" : ",\n") << c.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        }
        j << "\n]\n";
    }
    out.flush();
    // finish() stands first so that the JSON file is closed even when standard output has already
    // failed.
    if (!json.finish() || !out) {
        // A failure of standard output is named first; if that stream is still good, the JSON file
        // must be the one that failed.
        err << "modhost: " << displayText(writeProblem(out ? o.json : "-")) << '\n';
        return kExitOutput;
    }
    return kExitOk;
}

int ValidateCommands::validate(std::ostream &out, std::ostream &err) {
    const Options &o = *m_options;
    if (o.library.empty()) {
        err << "modhost: validate needs the module library LIB (or --list)\n";
        return kExitUsage;
    }
    RunNumbers numbers;
    if (const std::string problem = readNumbers(o.module, o.jobs, o.timeout, o.seed, numbers); !problem.empty()) {
        err << "modhost: " << displayText(problem) << '\n';
        return kExitUsage;
    }
    if (!patternsHold(o.include, o.exclude, err)) {
        return kExitUsage;
    }
    std::vector<const Check *> selected;
    try {
        selected = selectChecks(m_checks, o.include, o.exclude);
    } catch (const std::regex_error &e) {
        err << "modhost: a pattern of --include or --exclude is no regular expression: " << e.what() << '\n';
        return kExitUsage;
    }
    // An empty selection is a usage error. Otherwise a mistyped pattern would run nothing, find no
    // failure and end with status 0.
    if (selected.empty()) {
        err << (m_checks.empty() ? "modhost: modhost has no checks to run\n"
                                 : "modhost: no check's name matches the --include and --exclude patterns (see "
                                   "--list)\n");
        return kExitUsage;
    }
    {
        // The library is entered first and both reports go through the same object, so each report
        // is held against the names before it. A clash ends the command before a reporter is made.
        FileRoles roles;
        roles.addInput("the module library", o.library);
        for (auto [what, path] : {std::pair{"the JSON report", &o.json}, std::pair{"the JUnit report", &o.junit}}) {
            const std::string clash = path->empty() ? std::string() : roles.addOutput(what, *path);
            if (!clash.empty()) {
                err << "modhost: " << displayText(clash) << '\n';
                return kExitUsage;
            }
        }
        // A report that cannot be written is told before the checks run, not after.
        for (const std::string *path : {&o.json, &o.junit}) {
            // Standard output has no path to try, so "-" is passed over here, as is a report
            // nobody asked for.
            const std::string problem = path->empty() || *path == "-" ? std::string() : outputProblem(*path);
            if (!problem.empty()) {
                err << "modhost: cannot write " << harness::describeOutput(*path) << ": " << displayText(problem)
                    << '\n';
                return kExitOutput;
            }
        }
    }

    if (o.memcheck) {
        // An in-process run starts no child, so there would be nothing to put under valgrind.
        if (o.in_process) {
            err << "modhost: --memcheck runs each check in a child under valgrind; it cannot go with --in-process\n";
            return kExitUsage;
        }
        // Asked once here; otherwise each child would run into the same obstacle and be counted as
        // a failed check.
        if (const std::string why = memcheckProblem(); !why.empty()) {
            err << "modhost: " << why << '\n';
            return kExitUsage;
        }
    }
    std::string module_name, problem;
    if (!probeLibrary(o.library, numbers.module, module_name, problem)) {
        err << "modhost: " << displayText(problem) << '\n';
        return kExitLoad;
    }

    // Only now, with the library known to load, are the report files created.
    std::vector<std::unique_ptr<harness::Reporter>> reporters;
    // A report on standard output keeps it to itself: the text goes to standard error.
    reporters.push_back(harness::makeTextReporter(o.json == "-" || o.junit == "-" ? err : out, o.only_failed));
    // These pointers own nothing. They stay valid while `reporters` grows, because the vector
    // moves its unique_ptrs and not the reporters they hold.
    std::vector<std::pair<harness::Reporter *, std::string>> documents; // the reports besides the text, by path
    if (!o.json.empty()) {
        reporters.push_back(o.json == "-" ? harness::makeJsonReporter(out) : harness::makeJsonFileReporter(o.json));
        documents.emplace_back(reporters.back().get(), o.json);
    }
    if (!o.junit.empty()) {
        reporters.push_back(o.junit == "-" ? harness::makeJunitReporter(out) : harness::makeJunitFileReporter(o.junit));
        documents.emplace_back(reporters.back().get(), o.junit);
    }

    RunSettings settings;
    settings.library = o.library;
    settings.module = numbers.module;
    // Chosen once for the whole run and also put into the report header, so that a run with a
    // random seed can be repeated by passing that seed to --seed.
    settings.seed = numbers.seed_given ? numbers.seed : harness::randomSeed();
    settings.jobs = numbers.jobs;
    settings.timeout_seconds = numbers.timeout;
    settings.in_process = o.in_process;
    settings.memcheck = o.memcheck;
    settings.child = m_child;

    harness::ReportHeader header;
    header.library = o.library;
    header.module = numbers.module;
    header.module_name = module_name;
    header.seed = settings.seed;
    // An in-process run has no children side by side, and the header says so with 0.
    header.jobs = o.in_process ? 0 : numbers.jobs;
    for (const Check *c : selected) {
        // Taken over the selected checks alone, so a long name that is filtered out does not widen
        // the report.
        header.name_width = std::max(header.name_width, std::string(c->name).size());
    }
    header.modhost_version = TEXTSTASH_VERSION;
    header.started = harness::utcNow();
    for (auto &r : reporters) {
        r->begin(header);
    }
    // Asked right after begin(), so that a report that could not be started ends the command
    // before the first check runs.
    for (const auto &[report, path] : documents) {
        if (!report->problem().empty()) {
            err << "modhost: cannot write " << harness::describeOutput(path) << ": " << report->problem() << '\n';
            return kExitOutput;
        }
    }
    // SIGINT, SIGTERM or Ctrl-C stops the run: the checks still running are ended, and the reports
    // are written with the results known by then, marked as interrupted.
    const auto started = std::chrono::steady_clock::now();
    // Counts from after the library was probed and the reports were begun. The waiting clock,
    // found_ms and run_seconds all use it, so they can be compared with each other.
    const auto since = [&started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    bool failed = false;
    // At a terminal a bar on standard error tells how far the run has come and which check it is
    // waiting for; it is cleared before each result is printed.
    ProgressBar bar("validate", static_cast<int64_t>(selected.size()), &err == &std::cerr ? stderr : nullptr);
    // The same choice as for the text reporter above. The two must agree, or the flush below would
    // act on the wrong stream.
    std::ostream &text = o.json == "-" || o.junit == "-" ? err : out;
    const Check *awaited = nullptr;
    double awaited_since = 0.0;
    settings.waiting = [&](const Check &check, std::size_t heard) {
        // The clock starts again when another check is awaited. Comparing addresses is enough, as
        // each selected check is one fixed element of the list.
        if (&check != awaited) {
            awaited = &check;
            awaited_since = since();
        }
        // Cut to whole seconds: after 0.9 s no time is shown yet, and after 3.7 s the bar says "3
        // s".
        const auto waited = static_cast<long>(since() - awaited_since);
        bar.update(static_cast<int64_t>(heard), std::to_string(heard) + " of " + std::to_string(selected.size()) +
                                                    " checks; waiting for " + std::string(check.name) +
                                                    (waited > 0 ? ", " + std::to_string(waited) + " s" : ""));
    };
    // Set up before runChecks() starts the first child, so that no child runs without it.
    endChildrenOnInterrupt();
    const std::vector<CheckResult> results = runChecks(selected, settings, [&](const CheckResult &result) {
        bar.finish();
        // Once set the flag stays set, whatever the later checks answer.
        failed = failed || harness::isFailure(result.outcome.status);
        harness::ReportEntry entry;
        entry.module = module_name;
        entry.name = result.check->name;
        entry.outcome = result.outcome;
        entry.duration_ms = result.duration_ms;
        entry.seed = settings.seed;
        // When the result became known, measured from the start of the run, while duration_ms is
        // the check's own time. Rounded to the nearest: 2.3456 s gives 2346.
        entry.found_ms = static_cast<int64_t>(since() * 1000.0 + 0.5);
        for (auto &r : reporters) {
            r->add(entry);
        }
        if (bar.shown()) {
            text.flush(); // before the bar is drawn again on the same terminal
        }
    });
    bar.finish();
    harness::ReportSummary summary;
    summary.run_seconds = since();
    // Judged by the count: 12 results of 40 is interrupted, but 40 of 40 is not, even if a signal
    // came in at the very end.
    summary.interrupted = results.size() < selected.size();
    // end() is called after an interruption too, which lets the reports be finished with the
    // results they have.
    for (auto &r : reporters) {
        r->end(summary);
    }
    // Goes where the text report goes, so that it does not land inside a JSON or JUnit document on
    // standard output.
    if (const int signal = interruption(); signal != 0) {
        (o.json == "-" || o.junit == "-" ? err : out)
            << "modhost: interrupted (signal " << signal << "): " << results.size() << " of " << selected.size()
            << " checks finished; the checks still running were ended\n";
    }

    // Brings out write errors that were still hidden in the buffer, so that the test of `out`
    // further down can see them.
    out.flush();
    // Asked a second time because the earlier look covered begin() alone; add() and end() have
    // written since. A failed report decides the exit status even when the run was interrupted.
    for (const auto &[report, path] : documents) {
        if (!report->problem().empty()) {
            err << "modhost: cannot write " << harness::describeOutput(path) << ": " << report->problem() << '\n';
            return kExitOutput;
        }
    }
    // A run that was cut short answers this before standard output is judged, so its status is not
    // replaced by that of a failed write.
    if (summary.interrupted) {
        return kExitInterrupted;
    }
    if (!out) {
        err << "modhost: " << writeProblem("-") << '\n';
        return kExitOutput;
    }
    // Reached when every selected check has a result but a signal still arrived. The status then
    // says interrupted, even if a check failed.
    if (interruption() != 0) {
        return kExitInterrupted;
    }
    return failed ? kExitChecksFailed : kExitOk;
}

} // namespace modhost::validate
