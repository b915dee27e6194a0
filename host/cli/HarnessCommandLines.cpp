// The command lines of the commands that run many children: `validate` with its child `__check`,
// and `fuzz`.
#include "cli/CommandTable.h"
#include "cli/OptionChecks.h"
#include "commands/ExitStatus.h"
#include "fuzz/FuzzCommand.h"
#include "harness/ChildPool.h"
#include "trace/TraceFormat.h"

#include <cstdint>
#include <ostream>

namespace modhost {

namespace {

// A number a person gives as N, S or SECONDS.
CLI::Option *numberOption(CLI::App &command, const std::string &name, std::string &text, const std::string &help,
                          const char *type) {
    return command.add_option(name, text, help)->check(notEmpty())->type_name(type);
}

// A report written to FILE, or to standard output for -.
void reportOption(CLI::App &command, const std::string &name, std::string &path, const std::string &what) {
    command.add_option(name, path, "write the " + what + " to FILE, or to standard output for -")
        ->check(notEmpty())
        ->type_name("FILE|-");
}

class ValidateLine : public CommandLine {
  public:
    ValidateLine(CLI::App &command, const std::vector<validate::Check> &checks, validate::ChildCommand child);
    int run(const Invocation &call) override;

  private:
    const std::vector<validate::Check> &m_checks;
    validate::ChildCommand m_child;
    validate::ValidateOptions m_options;
    std::string m_module, m_jobs, m_timeout, m_seed;
};

ValidateLine::ValidateLine(CLI::App &command, const std::vector<validate::Check> &checks, validate::ChildCommand child)
    : CommandLine(command), m_checks(checks), m_child(std::move(child)) {
    validate::ValidateOptions &o = m_options;
    command.add_option("LIB", o.library, "the module library (not needed with --list)")->check(notEmpty());
    moduleOption(command, m_module, notEmpty())->type_name("N");
    command.add_option("--include", o.include, "run only checks whose name matches RE (repeatable)")
        ->check(notEmpty())
        ->allow_extra_args(false)
        ->type_name("RE");
    command
        .add_option("--exclude", o.exclude, "leave out checks whose name matches RE (repeatable; wins over --include)")
        ->check(notEmpty())
        ->allow_extra_args(false)
        ->type_name("RE");
    numberOption(command, "--jobs", m_jobs, "checks run side by side, 1 to 1024 (default: the number of cores)", "N");
    numberOption(command, "--timeout", m_timeout,
                 "seconds a check may run before its child is ended (default 30; 0: no limit)", "SECONDS");
    numberOption(command, "--seed", m_seed, "seed of every random choice (default: a new one, printed)", "S");
    reportOption(command, "--json", o.json, "results as JSON");
    reportOption(command, "--junit", o.junit, "results as JUnit XML");
    command.add_flag("--memcheck", o.memcheck,
                     "run each check's child under valgrind's memcheck: a memory error fails the check; Linux, a "
                     "build without AddressSanitizer");
    command.add_flag("--in-process", o.in_process,
                     "run every check in this process, in order (for a debugger; a crash "
                     "ends the run)");
    command.add_flag("--only-failed", o.only_failed, "leave the passed checks out of the text output");
    command.add_flag("--list", o.list, "name and describe every check, run none");
    command.footer("Patterns are ECMAScript regular expressions found anywhere in a check's name.\n"
                   "Exit status: 0 nothing failed, crashed or timed out; 1 something did; 2 usage error;\n"
                   "3 the library cannot be loaded or has no such module; 6 a report cannot be written;\n"
                   "130 interrupted (SIGINT, SIGTERM, Ctrl-C): the checks still running were ended; the reports\n"
                   "hold the results so far, marked as interrupted.");
}

int ValidateLine::run(const Invocation &call) {
    validate::ValidateOptions o = m_options;
    o.jobs = harness::defaultJobs();
    // --list reads no number; without LIB validate says so before any number is read.
    if (!o.list && !o.library.empty()) {
        OptionReader read;
        read.integer("--module", m_module, 0, INT32_MAX, o.module);
        read.integer("--jobs", m_jobs, 1, 1024, o.jobs);
        read.nonNegative("--timeout", m_timeout, o.timeout);
        uint64_t seed = 0;
        read.seed("--seed", m_seed, seed);
        if (!read.ok()) {
            return read.fail(call.err);
        }
        if (!m_seed.empty()) {
            o.seed = seed;
        }
    }
    return validate::validate(o, m_checks, m_child, call.out, call.err);
}

// The child's side of one check; started by the runner, not by people.
class CheckLine : public CommandLine {
  public:
    CheckLine(CLI::App &command, const std::vector<validate::Check> &checks) : CommandLine(command), m_checks(checks) {
        command.add_option("LIB", m_context.library, "the module library")->required()->check(notEmpty());
        command.add_option("NAME", m_name, "the check")->required();
        command.add_option("--module", m_module, "index of the module in the library")
            ->check(notEmpty())
            ->type_name("N");
        command.add_option("--seed", m_seed, "seed of every random choice")->check(notEmpty())->type_name("S");
        command.add_option("--timeout", m_timeout, "the check's time limit in seconds (default 0: none)")
            ->check(notEmpty())
            ->type_name("S");
    }
    int run(const Invocation &call) override {
        validate::CheckContext context = m_context;
        float timeout = 0.0f;
        OptionReader read;
        read.integer("--module", m_module, 0, INT32_MAX, context.module);
        read.seed("--seed", m_seed, context.seed);
        read.nonNegative("--timeout", m_timeout, timeout);
        if (!read.ok()) {
            return read.fail(call.err);
        }
        return validate::checkOne(m_checks, m_name, context, timeout, call.out, call.err);
    }

  private:
    const std::vector<validate::Check> &m_checks;
    validate::CheckContext m_context{"", 0, 0};
    std::string m_name, m_module, m_seed, m_timeout;
};

class FuzzLine : public CommandLine {
  public:
    explicit FuzzLine(CLI::App &command);
    int run(const Invocation &call) override;

  private:
    fuzz::FuzzOptions m_options;
    std::string m_module, m_duration, m_runs, m_seed, m_jobs, m_timeout, m_call_timeout, m_max_findings;
};

FuzzLine::FuzzLine(CLI::App &command) : CommandLine(command) {
    fuzz::CampaignSettings &c = m_options.campaign;
    c.out_dir = "fuzz-findings";
    libraryArgument(command, c.library);
    moduleOption(command, m_module, notEmpty())->type_name("N");
    numberOption(command, "--duration", m_duration, "stop after this long: seconds, or with s, m or h (default 10m)",
                 "TIME");
    numberOption(command, "--runs", m_runs, "stop after this many sessions", "N");
    numberOption(command, "--max-findings", m_max_findings, "stop once this many distinct findings are known", "N");
    numberOption(command, "--seed", m_seed, "seed of the run (default: a new one, printed)", "S");
    numberOption(command, "--jobs", m_jobs, "sessions run side by side (default: the number of cores)", "N");
    command.add_option("--out", c.out_dir, "folder the findings' scripts are written to")
        ->check(notEmpty())
        ->capture_default_str();
    numberOption(command, "--timeout", m_timeout, "seconds a session may run before its child is ended (default 10)",
                 "S");
    numberOption(command, "--call-timeout", m_call_timeout,
                 "seconds one call into the module may run before the session is a hang of that call "
                 "(default 2; never above --timeout)",
                 "S");
    command.add_flag("--memcheck", c.memcheck,
                     "run every session under valgrind's memcheck: a memory error is a finding; Linux, a build "
                     "without AddressSanitizer");
    reportOption(command, "--json", m_options.json, "findings as JSON");
    command.footer("`--seed S --runs 1` makes the session with seed S again; a finding's report names its seed.\n"
                   "Exit status: 0 no finding; 1 findings; 2 usage error; 3 the library cannot be loaded\n"
                   "or has no such module; 6 a report or a finding cannot be written; 130 interrupted\n"
                   "(SIGINT, SIGTERM, Ctrl-C): the sessions still running were ended, and the report holds the\n"
                   "findings so far, marked as interrupted.");
}

int FuzzLine::run(const Invocation &call) {
    fuzz::FuzzOptions o = m_options;
    fuzz::CampaignSettings &c = o.campaign;
    c.seed = harness::randomSeed();
    c.jobs = harness::defaultJobs();
    OptionReader read;
    read.integer("--module", m_module, 0, INT32_MAX, c.module);
    int32_t runs = 0, most = 0;
    read.integer("--runs", m_runs, 1, INT32_MAX, runs);
    read.integer("--max-findings", m_max_findings, 1, INT32_MAX, most);
    read.integer("--jobs", m_jobs, 1, 1024, c.jobs);
    read.positive("--timeout", m_timeout, c.timeout_seconds);
    read.positive("--call-timeout", m_call_timeout, c.call_timeout_seconds);
    read.seed("--seed", m_seed, c.seed);
    if (!read.ok()) {
        return read.fail(call.err);
    }
    if (!m_runs.empty()) {
        c.runs = static_cast<uint64_t>(runs);
    }
    if (!m_max_findings.empty()) {
        c.max_findings = static_cast<std::size_t>(most);
    }
    if (!m_duration.empty()) {
        double seconds = 0.0;
        if (!fuzz::parseDuration(m_duration, seconds)) {
            call.err << "modhost: --duration takes a positive time such as 90, 30s, 10m or 1.5h, not "
                     << excerpt(m_duration) << '\n';
            return kExitUsage;
        }
        c.duration_seconds = seconds;
    }
    return fuzz::fuzz(o, call.out, call.err);
}

} // namespace

CommandEntry validateEntry(const std::vector<validate::Check> &checks, validate::ChildCommand child) {
    return {"validate",
            "Hold a module library to the rules of the host protocol, each check in a child process of its own", false,
            [&checks, child](CLI::App &command) { return std::make_unique<ValidateLine>(command, checks, child); },
            HostsModule::WithInProcessOption};
}

CommandEntry checkEntry(const std::vector<validate::Check> &checks) {
    return {"__check", "Run one check and print its result line", true,
            [&checks](CLI::App &command) { return std::make_unique<CheckLine>(command, checks); }};
}

CommandEntry fuzzEntry() {
    return {"fuzz",
            "Run random sessions a host could legally run, each in a child process, and write each fault they show as "
            "a short script for modhost run",
            false, declareLine<FuzzLine>()};
}

} // namespace modhost
