#include "fuzz/FuzzCommand.h"

#include "commands/ExitStatus.h"
#include "fuzz/ShellWord.h"
#include "harness/ChildPool.h"
#include "harness/Report.h"
#include "harness/RunEnding.h"
#include "instance/Session.h"
#include "library/ModuleLibrary.h"
#include "platform/ChildProcess.h"
#include "platform/FileRoles.h"
#include "platform/Paths.h"
#include "platform/TemporaryFile.h"
#include "probes/Memcheck.h"
#include "script/Numbers.h"
#include "textstash_version.h"
#include "trace/TraceFormat.h"
#include "trace/TraceOutput.h"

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

namespace {

// What is asked before the first session: the report is not the library, the findings' folder
// takes files, memcheck can run, the module can be read. Answers 0 or the exit status, told on `err`.
int prepare(const FuzzOptions &o, CampaignSettings &settings, std::string &module_name, std::ostream &err) {
    if (!o.json.empty()) {
        FileRoles roles;
        roles.addInput("the module library", settings.library);
        if (const std::string clash = roles.addOutput("the JSON report", o.json); !clash.empty()) {
            err << "modhost: " << displayText(clash) << '\n';
            return kExitUsage;
        }
    }
    if (const std::string folder_problem = outputFolderProblem(settings.out_dir); !folder_problem.empty()) {
        err << "modhost: " << displayText(folder_problem) << '\n';
        return kExitOutput;
    }
    if (settings.memcheck) {
        if (const std::string why = memcheckProblem(); !why.empty()) {
            err << "modhost: " << why << '\n';
            return kExitUsage;
        }
    }
    std::string problem;
    if (!describeModule(settings.library, settings.module, module_name, settings.pins, problem)) {
        err << "modhost: " << displayText(problem) << '\n';
        return kExitLoad;
    }
    return 0;
}

harness::ReportHeader reportHeader(const CampaignSettings &settings, const std::string &module_name) {
    harness::ReportHeader header;
    header.command = "fuzz";
    header.noun = "session";
    header.library = settings.library;
    header.module = settings.module;
    header.module_name = module_name;
    header.seed = settings.seed;
    header.jobs = settings.jobs;
    header.modhost_version = TEXTSTASH_VERSION;
    header.started = harness::utcNow();
    return header;
}

// The reports of a campaign: the text one (only sessions that showed something) and the JSON one
// (one object for each distinct finding, its repeats counted).
class FindingsReport {
  public:
    FindingsReport(const FuzzOptions &o, const std::string &module_name, std::ostream &text, std::ostream &out)
        : m_library(o.campaign.library), m_module(o.campaign.module), m_module_name(module_name),
          m_text(harness::makeTextReporter(text, true)) {
        if (!o.json.empty()) {
            m_json = o.json == "-" ? harness::makeJsonReporter(out) : harness::makeJsonFileReporter(o.json);
            m_documents.emplace_back(m_json.get(), o.json);
        }
    }
    void begin(const harness::ReportHeader &header) {
        m_text->begin(header);
        if (m_json) {
            m_json->begin(header);
        }
    }
    void add(const SessionResult &r, double found_seconds);
    void end(const harness::ReportSummary &summary) {
        m_text->end(summary);
        if (m_json) {
            m_json->end(summary);
        }
    }
    // "  crash in session 3 again in 5 later sessions", for each finding that repeated.
    void writeRepeats(std::ostream &text) const;
    const std::vector<harness::ReportDocument> &documents() const { return m_documents; }

  private:
    harness::ReportEntry entryOf(const SessionResult &r, double found_seconds) const;

    std::string m_library;
    int32_t m_module;
    std::string m_module_name;
    std::unique_ptr<harness::Reporter> m_text, m_json;
    std::vector<harness::ReportDocument> m_documents;
    // The distinct findings: where each is in the JSON report, and its entry, repeats counted.
    std::map<std::string, std::pair<std::size_t, harness::ReportEntry>> m_known;
};

harness::ReportEntry FindingsReport::entryOf(const SessionResult &r, double found_seconds) const {
    harness::ReportEntry entry;
    entry.module = m_module_name;
    // A session is numbered one way everywhere: its number in the run, from 1 (the text report,
    // "again in", the JSON report); its seed is told beside it.
    entry.name = "session " + std::to_string(r.index + 1);
    entry.index = r.index + 1;
    entry.seed = r.session_seed;
    entry.duration_ms = static_cast<int64_t>(r.seconds * 1000.0 + 0.5);
    entry.found_ms = static_cast<int64_t>(found_seconds * 1000.0 + 0.5);
    if (r.finding) {
        entry.outcome = outcomeOf(r, m_library, m_module);
        entry.session_path = r.session_path;
        if (r.first && !r.finding->modhost_failed && r.problem.empty()) {
            entry.replay_path = r.script_path;
            entry.replay_command = replayCommand(m_library, m_module, r.script_path);
        }
    }
    return entry;
}

void FindingsReport::add(const SessionResult &r, double found_seconds) {
    harness::ReportEntry entry = entryOf(r, found_seconds);
    if (r.finding && !r.first) {
        // Counted, not shown again: a finding may repeat in most sessions of a run.
        auto it = m_known.find(r.finding->identity);
        if (it != m_known.end()) {
            ++it->second.second.repeats;
            if (m_json) {
                m_json->update(it->second.first, it->second.second);
            }
        }
        entry.repeat = true;
        m_text->add(entry);
        return;
    }
    m_text->add(entry);
    if (r.finding) {
        m_known[r.finding->identity] = {m_known.size(), entry};
        if (m_json) {
            m_json->add(entry);
        }
    }
}

void FindingsReport::writeRepeats(std::ostream &text) const {
    std::vector<std::pair<std::size_t, const harness::ReportEntry *>> in_order;
    for (const auto &[identity, found] : m_known) {
        in_order.emplace_back(found.first, &found.second);
    }
    std::sort(in_order.begin(), in_order.end());
    for (const auto &[position, found] : in_order) {
        if (found->repeats > 0) {
            text << "  " << harness::statusName(found->outcome.status) << " in session " << found->index << " again in "
                 << found->repeats << " later session" << (found->repeats == 1 ? "" : "s") << '\n';
        }
    }
}

// "12 sessions in 3.0 s (4.0 a second); 1 distinct finding, written to DIR"
void writeSummary(const Campaign &campaign, double seconds, const std::string &out_dir, std::ostream &text) {
    char summary[160];
    std::snprintf(summary, sizeof summary, "%llu sessions in %.1f s (%.1f a second); %zu distinct finding%s",
                  static_cast<unsigned long long>(campaign.sessions()), seconds,
                  seconds > 0.0 ? static_cast<double>(campaign.sessions()) / seconds : 0.0, campaign.findings(),
                  campaign.findings() == 1 ? "" : "s");
    text << summary << (campaign.findings() > 0 ? ", written to " + harness::printableLine(out_dir) : std::string())
         << '\n';
}

} // namespace

int fuzz(const FuzzOptions &o, std::ostream &out, std::ostream &err) {
    CampaignSettings settings = o.campaign;
    if (!settings.duration_seconds && !settings.runs) {
        settings.duration_seconds = kDefaultDuration;
    }
    std::string module_name;
    if (const int status = prepare(o, settings, module_name, err); status != 0) {
        return status;
    }
    // A report on standard output keeps it to itself: the text goes to standard error.
    std::ostream &text = o.json == "-" ? err : out;
    FindingsReport report(o, module_name, text, out);
    report.begin(reportHeader(settings, module_name));
    if (harness::reportFailed(report.documents(), err)) {
        return kExitOutput;
    }
    // At a terminal the progress line is rewritten in place; in a log (CI) a line is added now and then.
    ProgressLine progress(&err == &std::cerr && MODHOST_FUZZ_ISATTY(2) != 0, &err == &std::cerr);
    Campaign campaign(settings);
    // SIGINT, SIGTERM or Ctrl-C stops the run: the sessions still running are ended, and the report
    // is written with the findings known by then, marked as interrupted.
    endChildrenOnInterrupt();
    harness::RunEnd end;
    campaign.run(
        [&](const SessionResult &r) {
            if (r.finding) {
                progress.clear();
            }
            end.unwritten = end.unwritten || !r.problem.empty();
            report.add(r, campaign.seconds());
        },
        [&](const Progress &p) { progress.show(p); });
    progress.clear();
    harness::ReportSummary ending;
    ending.run_seconds = campaign.seconds();
    ending.interrupted = interruption() != 0;
    report.end(ending);
    report.writeRepeats(text);
    writeSummary(campaign, ending.run_seconds, settings.out_dir, text);
    if (const int signal = interruption(); signal != 0) {
        text << "modhost: interrupted (signal " << signal << "): the sessions still running were ended\n";
    }
    text.flush();
    end.documents = report.documents();
    end.interrupted = ending.interrupted;
    end.failed = campaign.findings() > 0;
    return harness::runEndingStatus(end, out, err);
}

} // namespace modhost::fuzz
