#include "validate/ValidateCommand.h"

#include "commands/ExitStatus.h"
#include "harness/ChildPool.h"
#include "harness/Report.h"
#include "harness/RunEnding.h"
#include "library/ModuleLibrary.h"
#include "platform/ChildProcess.h"
#include "platform/FileRoles.h"
#include "platform/Paths.h"
#include "platform/ProgressBar.h"
#include "platform/TemporaryFile.h"
#include "probes/Memcheck.h"
#include "textstash_version.h"
#include "trace/TraceFormat.h"
#include "trace/TraceOutput.h"
#include "validate/CheckChild.h"
#include "validate/CheckWatch.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iostream>
#include <ostream>
#include <regex>

namespace modhost::validate {

namespace {

// At most `limit` bytes of a text the library hands out, which need not end where it should.
std::string boundedText(const char *text, std::size_t limit = 256) {
    if (text == nullptr) {
        return {};
    }
    std::size_t n = 0;
    while (n < limit && text[n] != '\0') {
        ++n;
    }
    return std::string(text, n);
}

// Loads the library once here, as the checks' children will, to tell a library that cannot be
// loaded (exit status 3) from one that breaks rules, and to read the module's name. Answers false
// with the reason.
bool probeLibrary(const std::string &path, int32_t module, std::string &name, std::string &problem) {
    CallTrace trace;
    const std::unique_ptr<ModuleLibrary> library = ModuleLibrary::tryOpen(path, trace, problem);
    if (!library) {
        return false;
    }
    SEModuleProperties properties{};
    if (library->getModuleProperties(module, &properties) == 0) {
        problem = "'" + path + "' has no module " + std::to_string(module) + " (getModuleProperties answers 0 for it)";
        return false;
    }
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
        m_stream = m_file.get();
        return static_cast<bool>(*m_file);
    }
    bool isOpen() const { return m_stream != nullptr; }
    std::ostream &stream() { return *m_stream; }
    // Flushes and closes; answers whether everything was written.
    bool finish() {
        if (m_stream == nullptr) {
            return true;
        }
        errno = 0;
        m_stream->flush();
        bool ok = static_cast<bool>(*m_stream);
        if (m_file) {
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

// Whether every pattern of --include and --exclude is one modhost takes; says why not.
bool patternsHold(const std::vector<std::string> &include, const std::vector<std::string> &exclude, std::ostream &err) {
    for (const std::vector<std::string> *patterns : {&include, &exclude}) {
        for (const std::string &pattern : *patterns) {
            if (const std::string problem = patternProblem(pattern); !problem.empty()) {
                err << "modhost: " << problem << '\n';
                return false;
            }
        }
    }
    return true;
}

// The checks --include and --exclude pick, by the same rules for a list as for a run; false (and
// why, on `err`) when a pattern is refused.
bool pickChecks(const std::vector<Check> &checks, const ValidateOptions &o, std::vector<const Check *> &picked,
                std::ostream &err) {
    if (!patternsHold(o.include, o.exclude, err)) {
        return false;
    }
    try {
        picked = selectChecks(checks, o.include, o.exclude);
    } catch (const std::regex_error &e) {
        err << "modhost: a pattern of --include or --exclude is no regular expression: " << e.what() << '\n';
        return false;
    }
    return true;
}

void writeListJson(const std::vector<const Check *> &listed, std::ostream &j) {
    j << '[';
    for (std::size_t i = 0; i < listed.size(); ++i) {
        nlohmann::ordered_json c;
        c["name"] = listed[i]->name;
        c["description"] = listed[i]->description;
        j << (i == 0 ? "\n" : ",\n") << c.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    j << "\n]\n";
}

int listChecks(const ValidateOptions &o, const std::vector<Check> &checks, std::ostream &out, std::ostream &err) {
    if (!o.junit.empty()) {
        err << "modhost: --list writes no JUnit report (only --json)\n";
        return kExitUsage;
    }
    std::vector<const Check *> listed;
    if (!pickChecks(checks, o, listed, err)) {
        return kExitUsage;
    }
    ReportOutput json;
    if (!o.json.empty() && !json.open(o.json, out)) {
        err << "modhost: " << displayText(harness::writeProblem(o.json)) << '\n';
        return kExitOutput;
    }
    if (o.json != "-") {
        std::size_t width = 0;
        for (const Check *c : listed) {
            width = std::max(width, std::string(c->name).size());
        }
        for (const Check *c : listed) {
            std::string name = c->name;
            name.resize(width, ' ');
            out << name << "  " << c->description << '\n';
        }
    }
    if (json.isOpen()) {
        writeListJson(listed, json.stream());
    }
    out.flush();
    if (!json.finish() || !out) {
        err << "modhost: " << displayText(harness::writeProblem(out ? o.json : "-")) << '\n';
        return kExitOutput;
    }
    return kExitOk;
}

// The reports may be neither the library nor each other, and a report that cannot be written is
// told before the checks run, not after. Answers 0 or the exit status, told on `err`.
int checkFiles(const ValidateOptions &o, std::ostream &err) {
    FileRoles roles;
    roles.addInput("the module library", o.library);
    for (auto [what, path] : {std::pair{"the JSON report", &o.json}, std::pair{"the JUnit report", &o.junit}}) {
        const std::string clash = path->empty() ? std::string() : roles.addOutput(what, *path);
        if (!clash.empty()) {
            err << "modhost: " << displayText(clash) << '\n';
            return kExitUsage;
        }
    }
    for (const std::string *path : {&o.json, &o.junit}) {
        const std::string problem = path->empty() || *path == "-" ? std::string() : outputProblem(*path);
        if (!problem.empty()) {
            err << "modhost: cannot write " << harness::describeOutput(*path) << ": " << displayText(problem) << '\n';
            return kExitOutput;
        }
    }
    return 0;
}

// What is asked before any check runs: a selection, the files, memcheck, a library that loads.
// Answers 0 or the exit status, told on `err`.
int prepare(const ValidateOptions &o, const std::vector<Check> &checks, std::vector<const Check *> &selected,
            std::string &module_name, std::ostream &err) {
    if (o.library.empty()) {
        err << "modhost: validate needs the module library LIB (or --list)\n";
        return kExitUsage;
    }
    if (!pickChecks(checks, o, selected, err)) {
        return kExitUsage;
    }
    if (selected.empty()) {
        err << (checks.empty() ? "modhost: modhost has no checks to run\n"
                               : "modhost: no check's name matches the --include and --exclude patterns (see "
                                 "--list)\n");
        return kExitUsage;
    }
    if (const int status = checkFiles(o, err); status != 0) {
        return status;
    }
    if (o.memcheck) {
        if (o.in_process) {
            err << "modhost: --memcheck runs each check in a child under valgrind; it cannot go with --in-process\n";
            return kExitUsage;
        }
        if (const std::string why = memcheckProblem(); !why.empty()) {
            err << "modhost: " << why << '\n';
            return kExitUsage;
        }
    }
    std::string problem;
    if (!probeLibrary(o.library, o.module, module_name, problem)) {
        err << "modhost: " << displayText(problem) << '\n';
        return kExitLoad;
    }
    return 0;
}

// The reports of a run: the text one first, then JSON and JUnit as asked. A report on standard
// output keeps it to itself: the text goes to standard error.
struct Reports {
    std::vector<std::unique_ptr<harness::Reporter>> all;
    std::vector<harness::ReportDocument> documents; // the reports besides the text, by path
};

Reports makeReports(const ValidateOptions &o, std::ostream &text, std::ostream &out) {
    Reports r;
    r.all.push_back(harness::makeTextReporter(text, o.only_failed));
    if (!o.json.empty()) {
        r.all.push_back(o.json == "-" ? harness::makeJsonReporter(out) : harness::makeJsonFileReporter(o.json));
        r.documents.emplace_back(r.all.back().get(), o.json);
    }
    if (!o.junit.empty()) {
        r.all.push_back(o.junit == "-" ? harness::makeJunitReporter(out) : harness::makeJunitFileReporter(o.junit));
        r.documents.emplace_back(r.all.back().get(), o.junit);
    }
    return r;
}

harness::ReportHeader reportHeader(const ValidateOptions &o, const RunSettings &settings,
                                   const std::vector<const Check *> &selected, const std::string &module_name) {
    harness::ReportHeader header;
    header.library = o.library;
    header.module = o.module;
    header.module_name = module_name;
    header.seed = settings.seed;
    header.jobs = o.in_process ? 0 : o.jobs;
    for (const Check *c : selected) {
        header.name_width = std::max(header.name_width, std::string(c->name).size());
    }
    header.modhost_version = TEXTSTASH_VERSION;
    header.started = harness::utcNow();
    return header;
}

// How the checks' run went.
struct RunSummary {
    harness::ReportSummary report;
    std::size_t finished = 0; // checks heard of
};

// Runs the checks, each result to every report as it is heard; answers whether one failed.
bool runSelected(const std::vector<const Check *> &selected, RunSettings &settings, const std::string &module_name,
                 Reports &reports, std::ostream &text, std::ostream &err, RunSummary &summary) {
    const auto started = std::chrono::steady_clock::now();
    const auto since = [&started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    bool failed = false;
    // At a terminal a bar on standard error tells how far the run has come and which check it is
    // waiting for; it is cleared before each result is printed.
    ProgressBar bar("validate", static_cast<int64_t>(selected.size()), &err == &std::cerr ? stderr : nullptr);
    const Check *awaited = nullptr;
    double awaited_since = 0.0;
    settings.waiting = [&](const Check &check, std::size_t heard) {
        if (&check != awaited) {
            awaited = &check;
            awaited_since = since();
        }
        const auto waited = static_cast<long>(since() - awaited_since);
        bar.update(static_cast<int64_t>(heard), std::to_string(heard) + " of " + std::to_string(selected.size()) +
                                                    " checks; waiting for " + std::string(check.name) +
                                                    (waited > 0 ? ", " + std::to_string(waited) + " s" : ""));
    };
    endChildrenOnInterrupt();
    const std::vector<CheckResult> results = runChecks(selected, settings, [&](const CheckResult &result) {
        bar.finish();
        failed = failed || harness::isFailure(result.outcome.status);
        harness::ReportEntry entry;
        entry.module = module_name;
        entry.name = result.check->name;
        entry.outcome = result.outcome;
        entry.duration_ms = result.duration_ms;
        entry.seed = settings.seed;
        entry.found_ms = static_cast<int64_t>(since() * 1000.0 + 0.5);
        for (auto &r : reports.all) {
            r->add(entry);
        }
        if (bar.shown()) {
            text.flush(); // before the bar is drawn again on the same terminal
        }
    });
    bar.finish();
    summary.report.run_seconds = since();
    summary.report.interrupted = results.size() < selected.size();
    summary.finished = results.size();
    return failed;
}

} // namespace

int checkOne(const std::vector<Check> &checks, const std::string &name, const CheckContext &context,
             double limit_seconds, std::ostream &out, std::ostream &err) {
    prepareCheckChildProcess();
    CheckWatch watch(limit_seconds);
    return runCheckChild(checks, name, context, out, err, [&watch] { watch.stop(); });
}

int validate(const ValidateOptions &o, const std::vector<Check> &checks, const ChildCommand &child, std::ostream &out,
             std::ostream &err) {
    if (o.list) {
        return listChecks(o, checks, out, err);
    }
    std::vector<const Check *> selected;
    std::string module_name;
    if (const int status = prepare(o, checks, selected, module_name, err); status != 0) {
        return status;
    }
    // Only now, with the library known to load, are the report files created.
    std::ostream &text = o.json == "-" || o.junit == "-" ? err : out;
    Reports reports = makeReports(o, text, out);
    RunSettings settings;
    settings.library = o.library;
    settings.module = o.module;
    settings.seed = o.seed ? *o.seed : harness::randomSeed();
    settings.jobs = o.jobs;
    settings.timeout_seconds = o.timeout;
    settings.in_process = o.in_process;
    settings.memcheck = o.memcheck;
    settings.child = child;
    const harness::ReportHeader header = reportHeader(o, settings, selected, module_name);
    for (auto &r : reports.all) {
        r->begin(header);
    }
    if (harness::reportFailed(reports.documents, err)) {
        return kExitOutput;
    }
    // SIGINT, SIGTERM or Ctrl-C stops the run: the checks still running are ended, and the reports
    // are written with the results known by then, marked as interrupted.
    RunSummary summary;
    harness::RunEnd end;
    end.failed = runSelected(selected, settings, module_name, reports, text, err, summary);
    for (auto &r : reports.all) {
        r->end(summary.report);
    }
    if (const int signal = interruption(); signal != 0) {
        text << "modhost: interrupted (signal " << signal << "): " << summary.finished << " of " << selected.size()
             << " checks finished; the checks still running were ended\n";
    }
    end.documents = reports.documents;
    end.stopped_short = summary.report.interrupted;
    return harness::runEndingStatus(end, out, err);
}

} // namespace modhost::validate
