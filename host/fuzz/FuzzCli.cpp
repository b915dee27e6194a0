#include "fuzz/FuzzCli.h"

#include "harness/ChildPool.h"

#include "commands/ExitStatus.h"
#include "commands/OptionChecks.h"
#include "fuzz/Campaign.h"
#include "fuzz/ShellWord.h"
#include "harness/Report.h"
#include "instance/Session.h"
#include "library/ModuleLibrary.h"
#include "platform/ChildProcess.h"
#include "platform/FileRoles.h"
#include "platform/Memcheck.h"
#include "platform/Paths.h"
#include "platform/TemporaryFile.h"
#include "script/Numbers.h"
#include "textstash_version.h"
#include "trace/TraceFormat.h"
#include "trace/TraceOutput.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <thread>

#if defined(_WIN32)
#include <io.h>
#define MODHOST_FUZZ_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define MODHOST_FUZZ_ISATTY(fd) isatty(fd)
#endif

namespace modhost::fuzz {

namespace {

constexpr int kExitFindings = 1;
constexpr double kDefaultDuration = 600.0;

// The module's name and its pins, read in this process once, as `modhost info` reads them; the
// sessions' children read them again for themselves. Answers false with the reason.
bool describeModule(const std::string &path, int32_t module, std::string &name, std::vector<PinDescription> &pins,
                    std::string &problem) {
    CallTrace trace;
    const std::unique_ptr<ModuleLibrary> library = ModuleLibrary::tryOpen(path, trace, problem);
    if (!library) {
        return false;
    }
    const std::vector<ModuleInfo> modules = library->modules();
    if (module < 0 || static_cast<std::size_t>(module) >= modules.size()) {
        problem = "'" + path + "' has no module " + std::to_string(module) + " (it has " +
                  std::to_string(modules.size()) + ")";
        return false;
    }
    name = modules[static_cast<std::size_t>(module)].name;
    AudioInstance audio(trace, "audio");
    SEModuleRecord *record = audio.make(*library, module);
    if (record == nullptr) {
        problem = "module " + std::to_string(module) + " made no audio-side instance";
        return false;
    }
    audio.attach(record);
    pins = audio.describePins(Session::kPinLimit);
    audio.close();
    return true;
}

// The progress line a person at a terminal sees on standard error, rewritten in place.
class ProgressLine {
  public:
    // `terminal`: rewritten in place, 4 times a second; else, when `logged`, a line of its own every
    // few seconds.
    ProgressLine(bool terminal, bool logged)
        : m_shown(terminal), m_logged(!terminal && logged), m_last(std::chrono::steady_clock::now()) {}
    void show(const Progress &p) {
        if (!m_shown && !m_logged) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (m_logged ? now - m_last < kLogEvery : m_written && now - m_last < std::chrono::milliseconds(250)) {
            return;
        }
        m_last = now;
        char line[200];
        const double rate = p.elapsed_seconds > 0.0 ? static_cast<double>(p.sessions) / p.elapsed_seconds : 0.0;
        std::string left;
        if (p.seconds_left) {
            const long s = static_cast<long>(*p.seconds_left);
            left = std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60) + " left";
        }
        if (p.runs_left) {
            left += (left.empty() ? "" : ", ") + std::to_string(*p.runs_left) + " sessions left";
        }
        std::snprintf(line, sizeof line, "\r\x1b[Kfuzz: %llu session%s, %zu finding%s, %.1f a second%s%s%s",
                      static_cast<unsigned long long>(p.sessions), p.sessions == 1 ? "" : "s", p.findings,
                      p.findings == 1 ? "" : "s", rate, left.empty() ? "" : ", ", left.c_str(),
                      p.shrinking ? " (shrinking a finding)" : "");
        if (m_logged) {
            std::fputs(line + 4, stderr); // without the terminal's rewrite
            std::fputc('\n', stderr);
            std::fflush(stderr);
            return;
        }
        std::fputs(line, stderr);
        std::fflush(stderr);
        m_written = true;
    }
    // Clears the line, so other output starts on an empty one.
    void clear() {
        if (m_written) {
            std::fputs("\r\x1b[K", stderr);
            std::fflush(stderr);
            m_written = false;
        }
    }

  private:
    static constexpr std::chrono::seconds kLogEvery{5};
    bool m_shown;
    bool m_logged;
    bool m_written = false;
    std::chrono::steady_clock::time_point m_last;
};

// "cannot write 'FILE': REASON" (or "to standard output") for the last failed system call.
std::string writeProblem(const std::string &path) {
    return path == "-" ? "cannot write to standard output" + because(systemReason()) : cannotWrite("'" + path + "'");
}

} // namespace

std::string replayCommand(const std::string &library, int32_t module, const std::string &script) {
    std::string command = "modhost run " + shellWord(library) + " " + shellWord(script);
    if (module != 0) {
        command += " --module " + std::to_string(module);
    }
    return command;
}

namespace {

// What the report says of one session that showed something.
harness::Outcome outcomeOf(const SessionResult &r, const std::string &library, int32_t module) {
    harness::Outcome o;
    o.status = r.finding->status;
    o.trace_tail = r.trace_tail;
    if (!r.first) {
        o.details = r.finding->identity + "\nthe same finding as " + r.same_as;
        return o;
    }
    o.details = r.finding->identity + "\nsession seed " + std::to_string(r.session_seed) + "; the whole session (" +
                std::to_string(r.lines) + " lines) in " + r.session_path;
    if (!r.problem.empty()) {
        o.details += "\n" + r.problem;
        return o;
    }
    if (r.finding->modhost_failed) {
        o.details += "\nnot shrunk: the failure is modhost's own";
    } else {
        o.details += "\nshrunk to " + std::to_string(r.shrunk_lines) + (r.shrunk_lines == 1 ? " line" : " lines") +
                     " in " + std::to_string(r.shrink_tries) + " tries: " + r.script_path;
        o.details += "\nreplay: " + harness::printableLine(replayCommand(library, module, r.script_path));
        if (!r.replayed) {
            o.details += "\nthe shrunk script did not show the finding again when run once more: it may depend on "
                         "timing; the whole session is kept";
        }
    }
    if (!r.standard_error.empty()) {
        std::string err = r.standard_error;
        while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) {
            err.pop_back();
        }
        o.details += "\nstandard error:\n" + err;
    }
    return o;
}

// Why findings could not be written into the folder `path` (made when the first is written), or
// nothing: asked before the first session, so that a campaign never runs only to lose its findings.
std::string outputFolderProblem(const std::string &path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path folder = filePath(path);
    const std::string named = "'" + harness::printableLine(path) + "'";
    // The folder, or the nearest folder above it that exists, where it would be made.
    while (!fs::exists(fs::symlink_status(folder, error)) && !fs::exists(folder, error)) {
        const fs::path above = folder.parent_path();
        if (above.empty() || above == folder) {
            folder = ".";
            break;
        }
        folder = above;
    }
    if (!fs::is_directory(folder, error)) {
        return "cannot write " + named + ": '" + harness::printableLine(utf8Path(folder)) + "' is not a folder";
    }
    // A file made there and removed says it takes new files, on every system (a read-only folder
    // under Windows or Wine, a folder of another user's).
    std::string problem;
    if (!TemporaryFile::createFor(utf8Path(folder / "findings"), problem)) {
        return "cannot write " + named + ": " + problem;
    }
    return {};
}

} // namespace

bool parseDuration(std::string_view text, double &seconds) {
    double unit = 1.0;
    if (!text.empty() && (text.back() == 's' || text.back() == 'm' || text.back() == 'h')) {
        unit = text.back() == 's' ? 1.0 : text.back() == 'm' ? 60.0 : 3600.0;
        text.remove_suffix(1);
    }
    float value = 0.0f;
    if (parseFloat(text, value) != NumberStatus::Ok || !std::isfinite(value) || value <= 0.0f) {
        return false;
    }
    seconds = static_cast<double>(value) * unit;
    return true;
}

// Numbers are read by modhost's own rules (decimal, 0x for hex), as `modhost run` reads its options.
struct FuzzCommands::Options {
    CLI::App *fuzz = nullptr;
    std::string library;
    std::string module, duration, runs, seed, jobs, timeout, call_timeout, max_findings;
    std::string out_dir = "fuzz-findings";
    std::string json;
    bool memcheck = false;
};

FuzzCommands::FuzzCommands(CLI::App &app) : m_options(std::make_unique<Options>()) {
    Options &o = *m_options;
    o.fuzz = app.add_subcommand("fuzz", "Run random sessions a host could legally run, each in a child process, "
                                        "and write each fault they show as a short script for modhost run");
    CLI::App &f = *o.fuzz;
    f.add_option("LIB", o.library, "the module library")->required()->check(notEmpty());
    f.add_option("--module", o.module, "index of the module in the library (default 0)")
        ->check(notEmpty())
        ->type_name("N");
    f.add_option("--duration", o.duration, "stop after this long: seconds, or with s, m or h (default 10m)")
        ->check(notEmpty())
        ->type_name("TIME");
    f.add_option("--runs", o.runs, "stop after this many sessions")->check(notEmpty())->type_name("N");
    f.add_option("--max-findings", o.max_findings, "stop once this many distinct findings are known")
        ->check(notEmpty())
        ->type_name("N");
    f.add_option("--seed", o.seed, "seed of the run (default: a new one, printed)")->check(notEmpty())->type_name("S");
    f.add_option("--jobs", o.jobs, "sessions run side by side (default: the number of cores)")
        ->check(notEmpty())
        ->type_name("N");
    f.add_option("--out", o.out_dir, "folder the findings' scripts are written to")
        ->check(notEmpty())
        ->capture_default_str();
    f.add_option("--timeout", o.timeout, "seconds a session may run before its child is ended (default 10)")
        ->check(notEmpty())
        ->type_name("S");
    f.add_option("--call-timeout", o.call_timeout,
                 "seconds one call into the module may run before the session is a hang of that call "
                 "(default 2; never above --timeout)")
        ->check(notEmpty())
        ->type_name("S");
    f.add_flag("--memcheck", o.memcheck,
               "run every session under valgrind's memcheck: a memory error is a finding; Linux, a build without "
               "AddressSanitizer");
    f.add_option("--json", o.json, "write the findings as JSON to FILE, or to standard output for -")
        ->check(notEmpty())
        ->type_name("FILE|-");
    f.footer("`--seed S --runs 1` makes the session with seed S again; a finding's report names its seed.\n"
             "Exit status: 0 no finding; 1 findings; 2 usage error; 3 the library cannot be loaded\n"
             "or has no such module; 6 a report or a finding cannot be written; 130 interrupted\n"
             "(SIGINT, SIGTERM, Ctrl-C): the sessions still running were ended, and the report holds the\n"
             "findings so far, marked as interrupted.");
}

FuzzCommands::~FuzzCommands() = default;

bool FuzzCommands::parsed() const { return m_options->fuzz->parsed(); }

int FuzzCommands::run(std::ostream &out, std::ostream &err) {
    const Options &o = *m_options;
    CampaignSettings settings;
    settings.library = o.library;
    settings.seed = harness::randomSeed();
    settings.jobs = harness::defaultJobs();
    settings.out_dir = o.out_dir;
    std::string problem;
    int32_t runs = 0;
    float timeout = static_cast<float>(settings.timeout_seconds);
    float call_timeout = static_cast<float>(settings.call_timeout_seconds);
    if (!o.module.empty()) {
        problem = intSetting("--module", o.module, 0, INT32_MAX, settings.module);
    }
    if (problem.empty() && !o.runs.empty()) {
        problem = intSetting("--runs", o.runs, 1, INT32_MAX, runs);
        settings.runs = static_cast<uint64_t>(runs);
    }
    if (problem.empty() && !o.max_findings.empty()) {
        int32_t most = 0;
        problem = intSetting("--max-findings", o.max_findings, 1, INT32_MAX, most);
        settings.max_findings = static_cast<std::size_t>(most);
    }
    if (problem.empty() && !o.jobs.empty()) {
        problem = intSetting("--jobs", o.jobs, 1, 1024, settings.jobs);
    }
    if (problem.empty() && !o.timeout.empty()) {
        problem = positiveFloatSetting("--timeout", o.timeout, timeout);
    }
    if (problem.empty() && !o.call_timeout.empty()) {
        problem = positiveFloatSetting("--call-timeout", o.call_timeout, call_timeout);
    }
    if (problem.empty() && !o.seed.empty()) {
        problem = seedSetting("--seed", o.seed, settings.seed);
    }
    if (!problem.empty()) {
        err << "modhost: " << displayText(problem) << '\n';
        return kExitUsage;
    }
    settings.timeout_seconds = timeout;
    settings.call_timeout_seconds = call_timeout;
    if (!o.duration.empty()) {
        double seconds = 0.0;
        if (!parseDuration(o.duration, seconds)) {
            err << "modhost: --duration takes a positive time such as 90, 30s, 10m or 1.5h, not " << excerpt(o.duration)
                << '\n';
            return kExitUsage;
        }
        settings.duration_seconds = seconds;
    } else if (!settings.runs) {
        settings.duration_seconds = kDefaultDuration;
    }

    if (!o.json.empty()) {
        FileRoles roles;
        roles.addInput("the module library", o.library);
        if (const std::string clash = roles.addOutput("the JSON report", o.json); !clash.empty()) {
            err << "modhost: " << displayText(clash) << '\n';
            return kExitUsage;
        }
    }

    if (const std::string folder_problem = outputFolderProblem(o.out_dir); !folder_problem.empty()) {
        err << "modhost: " << displayText(folder_problem) << '\n';
        return kExitOutput;
    }

    if (o.memcheck) {
        if (const std::string why = memcheckProblem(); !why.empty()) {
            err << "modhost: " << why << '\n';
            return kExitUsage;
        }
        settings.memcheck = true;
    }
    std::string module_name;
    if (!describeModule(o.library, settings.module, module_name, settings.pins, problem)) {
        err << "modhost: " << displayText(problem) << '\n';
        return kExitLoad;
    }

    // A report on standard output keeps it to itself: the text goes to standard error.
    std::ostream &text = o.json == "-" ? err : out;
    std::unique_ptr<harness::Reporter> text_report = harness::makeTextReporter(text, true);
    std::unique_ptr<harness::Reporter> json_report;
    if (!o.json.empty()) {
        json_report = o.json == "-" ? harness::makeJsonReporter(out) : harness::makeJsonFileReporter(o.json);
    }

    harness::ReportHeader header;
    header.command = "fuzz";
    header.noun = "session";
    header.library = o.library;
    header.module = settings.module;
    header.module_name = module_name;
    header.seed = settings.seed;
    header.jobs = settings.jobs;
    header.modhost_version = TEXTSTASH_VERSION;
    header.started = harness::utcNow();
    text_report->begin(header);
    if (json_report) {
        json_report->begin(header);
        if (!json_report->problem().empty()) {
            err << "modhost: cannot write " << harness::describeOutput(o.json) << ": " << json_report->problem()
                << '\n';
            return kExitOutput;
        }
    }
    // At a terminal the progress line is rewritten in place; in a log (CI) a line is added now and then.
    ProgressLine progress(&err == &std::cerr && MODHOST_FUZZ_ISATTY(2) != 0, &err == &std::cerr);
    // The distinct findings: where each is in the JSON report, and its entry, repeats counted.
    std::map<std::string, std::pair<std::size_t, harness::ReportEntry>> known;
    Campaign campaign(settings);
    // SIGINT, SIGTERM or Ctrl-C stops the run: the sessions still running are ended, and the report
    // is written with the findings known by then, marked as interrupted.
    endChildrenOnInterrupt();
    bool unwritten = false;
    campaign.run(
        [&](const SessionResult &r) {
            harness::ReportEntry entry;
            entry.module = module_name;
            // A session is numbered one way everywhere: its number in the run, from 1 (the text
            // report, "again in", the JSON report); its seed is told beside it.
            entry.name = "session " + std::to_string(r.index + 1);
            entry.index = r.index + 1;
            entry.seed = r.session_seed;
            entry.duration_ms = static_cast<int64_t>(r.seconds * 1000.0 + 0.5);
            entry.found_ms = static_cast<int64_t>(campaign.seconds() * 1000.0 + 0.5);
            if (r.finding) {
                entry.outcome = outcomeOf(r, o.library, settings.module);
                entry.session_path = r.session_path;
                if (r.first && !r.finding->modhost_failed && r.problem.empty()) {
                    entry.replay_path = r.script_path;
                    entry.replay_command = replayCommand(o.library, settings.module, r.script_path);
                }
                progress.clear();
            }
            unwritten = unwritten || !r.problem.empty();
            if (r.finding && !r.first) {
                // Counted, not shown again: a finding may repeat in most sessions of a run.
                auto it = known.find(r.finding->identity);
                if (it != known.end()) {
                    ++it->second.second.repeats;
                    if (json_report) {
                        json_report->update(it->second.first, it->second.second);
                    }
                }
                entry.repeat = true;
                text_report->add(entry);
                return;
            }
            text_report->add(entry);
            if (r.finding) {
                known[r.finding->identity] = {known.size(), entry};
                if (json_report) {
                    json_report->add(entry);
                }
            }
        },
        [&](const Progress &p) { progress.show(p); });
    progress.clear();
    harness::ReportSummary ending;
    ending.run_seconds = campaign.seconds();
    ending.interrupted = interruption() != 0;
    text_report->end(ending);
    if (json_report) {
        json_report->end(ending);
    }
    std::vector<std::pair<std::size_t, const harness::ReportEntry *>> in_order;
    for (const auto &[identity, found] : known) {
        in_order.emplace_back(found.first, &found.second);
    }
    std::sort(in_order.begin(), in_order.end());
    for (const auto &[position, found] : in_order) {
        if (found->repeats > 0) {
            text << "  " << harness::statusName(found->outcome.status) << " in session " << found->index << " again in "
                 << found->repeats << " later session" << (found->repeats == 1 ? "" : "s") << '\n';
        }
    }
    const double seconds = ending.run_seconds;
    char summary[160];
    std::snprintf(summary, sizeof summary, "%llu sessions in %.1f s (%.1f a second); %zu distinct finding%s",
                  static_cast<unsigned long long>(campaign.sessions()), seconds,
                  seconds > 0.0 ? static_cast<double>(campaign.sessions()) / seconds : 0.0, campaign.findings(),
                  campaign.findings() == 1 ? "" : "s");
    text << summary << (campaign.findings() > 0 ? ", written to " + harness::printableLine(o.out_dir) : std::string())
         << '\n';
    if (const int signal = interruption(); signal != 0) {
        text << "modhost: interrupted (signal " << signal << "): the sessions still running were ended\n";
    }
    text.flush();
    out.flush();
    if (json_report && !json_report->problem().empty()) {
        err << "modhost: cannot write " << harness::describeOutput(o.json) << ": " << json_report->problem() << '\n';
        return kExitOutput;
    }
    if (!out) {
        err << "modhost: " << writeProblem("-") << '\n';
        return kExitOutput;
    }
    if (interruption() != 0) {
        return kExitInterrupted;
    }
    if (unwritten) {
        return kExitOutput;
    }
    if (ending.interrupted) {
        return kExitInterrupted;
    }
    return campaign.findings() > 0 ? kExitFindings : kExitOk;
}

} // namespace modhost::fuzz
