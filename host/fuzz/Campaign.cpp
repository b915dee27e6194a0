#include "fuzz/Campaign.h"

#include "fuzz/ShellWord.h"
#include "fuzz/Shrinker.h"
#include "harness/Report.h"
#include "harness/ResultLine.h"
#include "platform/Paths.h"
#include "probes/Memcheck.h"
#include "trace/TraceOutput.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace modhost::fuzz {

namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string scriptText(const std::vector<std::string> &lines) {
    std::size_t size = 0;
    for (const std::string &l : lines) {
        size += l.size() + 1;
    }
    std::string text;
    text.reserve(size);
    for (const std::string &l : lines) {
        text += l;
        text += '\n';
    }
    return text;
}

// The lines of a script's text, each ended by '\n'.
std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Sessions started at once: enough to keep every job busy while the last of a batch ends, few
// enough that their scripts (some MiB at most each) stay a small part of memory.
constexpr std::size_t kBatchPerJob = 4;
constexpr std::size_t kMostInBatch = 256;
// Sessions one child runs in a row: a process start (slow under Wine) serves this many.
constexpr std::size_t kSessionsPerChild = 16;
// The candidates per job that shrinking a session that ran past its time-out tries.
constexpr std::size_t kTimeoutBudgetPerJob = 2;
// A session's time-out once sessions have been seen: this many times the slowest, at least the
// floor (children under Wine on a loaded machine start slowly).
constexpr double kTimeoutFactor = 5.0;
constexpr double kTimeoutFloor = 5.0;
constexpr double kDefaultTimeout = 10.0;

bool writeFile(const std::string &path, const std::string &text) {
    errno = 0;
    std::ofstream out(filePath(path), std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

} // namespace

std::string findingScript(const std::vector<std::string> &lines, const Finding &finding, const CampaignSettings &s,
                          uint64_t session_seed, const std::string &what) {
    const std::string library = shellWord(harness::printableLine(s.library));
    const std::string module = s.module != 0 ? " --module " + std::to_string(s.module) : "";
    const std::string seed = std::to_string(session_seed);
    std::string header = "# modhost fuzz: " + harness::printableLine(finding.identity) + "\n# " + what + " of seed " +
                         seed + " (modhost fuzz " + library + module + " --seed " + seed +
                         " --runs 1 makes that session again)\n" + "# replay: modhost run " + library + " THIS_FILE" +
                         module + "\n";
    return header + scriptText(lines);
}

Campaign::Campaign(CampaignSettings settings) : m_settings(std::move(settings)) {}

double Campaign::seconds() const { return m_started == 0.0 ? 0.0 : now() - m_started; }

Progress Campaign::progress(bool shrinking, uint64_t running_done) const {
    Progress p;
    p.sessions = m_sessions + running_done;
    p.findings = findings();
    p.elapsed_seconds = seconds();
    if (m_settings.duration_seconds) {
        p.seconds_left = std::max(*m_settings.duration_seconds - p.elapsed_seconds, 0.0);
    }
    if (m_settings.runs) {
        p.runs_left = *m_settings.runs - std::min(*m_settings.runs, p.sessions);
    }
    p.shrinking = shrinking;
    return p;
}

double Campaign::sessionTimeout(bool shrinking) const {
    if (m_slowest <= 0.0) {
        return m_settings.timeout_seconds;
    }
    const double adapted = std::max(kTimeoutFloor, kTimeoutFactor * m_slowest);
    // Sessions are drawn at random: one may take longer than any seen, so a session of the run
    // keeps twice a shrinking candidate's margin, and never less than --timeout's default.
    return shrinking ? std::min(m_settings.timeout_seconds, adapted)
                     : std::min(m_settings.timeout_seconds, std::max(kDefaultTimeout, 2.0 * adapted));
}

// The sessions started at once: their scripts, their endings as heard of, and whether each was
// heard of from a child of its own.
struct Campaign::Batch {
    std::vector<SessionResult> results;
    std::vector<std::string> scripts;
    std::vector<std::optional<ChildResult>> endings;
    std::vector<bool> alone;
    // A session showed a finding not known before: the batch ends early, for it is shrunk and
    // reported at once rather than after the whole batch. The sessions not heard of by then are
    // made again, from the same seeds, in the next batch.
    bool new_finding = false;

    std::size_t size() const { return results.size(); }
    // How many from the first on have ended.
    std::size_t endedSoFar() const {
        std::size_t n = 0;
        while (n < endings.size() && endings[n]) {
            ++n;
        }
        return n;
    }
};

bool Campaign::more() const {
    return interruption() == 0 && (!m_settings.max_findings || findings() < *m_settings.max_findings) &&
           (!m_settings.runs || m_sessions < *m_settings.runs) &&
           (!m_settings.duration_seconds || seconds() < *m_settings.duration_seconds);
}

std::size_t Campaign::sessionsPerChild() const {
    // A session has run past its time-out: from then on each session has a child of its own, so
    // that a hang holds up no session but itself.
    return m_settings.memcheck || m_hang_seen ? 1 : kSessionsPerChild;
}

double Campaign::callTimeout() const {
    // Under valgrind calls are far too slow to be timed one by one: only the session's time-out holds.
    return m_settings.memcheck ? 0.0 : m_settings.call_timeout_seconds;
}

harness::ChildJob Campaign::childJob(ChildOptions options) const {
    harness::ChildJob job{m_program, std::move(options)};
    if (m_settings.memcheck) {
        underMemcheck(job.program, job.options.arguments);
    }
    return job;
}

harness::ChildJob Campaign::aloneJob(const std::string &script, double timeout, TraceShown trace) const {
    return childJob(sessionsChild(m_settings.library, m_settings.module, {script}, timeout, callTimeout(), trace));
}

Campaign::Batch Campaign::makeBatch() const {
    const std::size_t jobs = static_cast<std::size_t>(std::max(m_settings.jobs, 1));
    std::size_t count = std::max(jobs, std::min(jobs * kBatchPerJob * sessionsPerChild(), kMostInBatch));
    if (m_settings.runs) {
        count = static_cast<std::size_t>(std::min<uint64_t>(count, *m_settings.runs - m_sessions));
    }
    Batch b;
    b.results.resize(count);
    b.scripts.resize(count);
    b.endings.resize(count);
    b.alone.assign(count, sessionsPerChild() == 1);
    for (std::size_t k = 0; k < count; ++k) {
        SessionResult &r = b.results[k];
        r.index = m_sessions + k;
        r.session_seed = sessionSeed(m_settings.seed, r.index);
        const std::vector<std::string> lines = generateSession(m_settings.pins, r.session_seed, m_settings.generator);
        r.lines = lines.size();
        b.scripts[k] = scriptText(lines);
    }
    return b;
}

void Campaign::heardOf(Batch &b, std::size_t k, const ChildResult &child) {
    b.endings[k] = child;
    if (child.ending != ChildResult::Ending::TimedOut) {
        m_slowest = std::max(m_slowest, child.seconds);
    }
    const std::optional<Finding> f = findingOf(child);
    // A call that hung ended its child at once; only a session that ran past its own time-out
    // holds a child that long.
    if (f && f->status == harness::Status::TimedOut && !f->call_hung) {
        m_hang_seen = true;
    }
    if (f && m_first_scripts.count(f->identity) == 0) {
        b.new_finding = true;
    }
}

void Campaign::runInChildren(Batch &b, const std::function<void(const Progress &)> &progress_heard) {
    const std::size_t jobs = static_cast<std::size_t>(std::max(m_settings.jobs, 1));
    const auto stopBatch = [&] {
        return b.new_finding || (m_settings.duration_seconds && seconds() >= *m_settings.duration_seconds);
    };
    // Sessions in a row in each child, spread over the jobs; those a child did not get to (it
    // crashed or hung on an earlier one) go to the next round of children.
    std::vector<std::size_t> waiting(b.size());
    for (std::size_t k = 0; k < b.size(); ++k) {
        waiting[k] = k;
    }
    while (!waiting.empty() && interruption() == 0 && !stopBatch()) {
        const std::size_t each =
            std::min(sessionsPerChild(), std::max<std::size_t>(1, (waiting.size() + jobs - 1) / jobs));
        std::vector<std::vector<std::size_t>> groups;
        std::vector<harness::ChildJob> children;
        for (std::size_t at = 0; at < waiting.size(); at += each) {
            groups.emplace_back(waiting.begin() + static_cast<std::ptrdiff_t>(at),
                                waiting.begin() + static_cast<std::ptrdiff_t>(std::min(at + each, waiting.size())));
            std::vector<std::string> texts;
            for (std::size_t k : groups.back()) {
                texts.push_back(b.scripts[k]);
            }
            if (each == 1) {
                b.alone[groups.back()[0]] = true;
            }
            children.push_back(childJob(
                sessionsChild(m_settings.library, m_settings.module, texts, sessionTimeout(false), callTimeout())));
        }
        harness::runChildren(
            children, m_settings.jobs,
            [&](std::size_t g, const ChildResult &child) {
                const std::vector<ChildResult> each_ending = sessionsOf(child, groups[g].size());
                for (std::size_t j = 0; j < each_ending.size(); ++j) {
                    heardOf(b, groups[g][j], each_ending[j]);
                }
                progress_heard(progress(false, b.endedSoFar()));
            },
            nullptr, stopBatch);
        std::vector<std::size_t> still;
        for (std::size_t k : waiting) {
            if (!b.endings[k]) {
                still.push_back(k);
            }
        }
        waiting.swap(still);
    }
}

void Campaign::runNewFindingsAlone(Batch &b) {
    // A session that showed a new finding after others in the same process might owe it to them:
    // it runs once more alone, as `modhost run` replays it, and that ending is the one kept. A
    // repeat of a known finding is counted as its child saw it (a module that hangs would
    // otherwise cost a time-out again for every repeat).
    std::vector<std::size_t> again;
    std::vector<harness::ChildJob> children;
    // Only the sessions heard of in order count in this batch.
    for (std::size_t k = 0; k < b.size() && b.endings[k]; ++k) {
        const std::optional<Finding> f = b.alone[k] ? std::nullopt : findingOf(*b.endings[k]);
        if (f && m_first_scripts.count(f->identity) == 0) {
            again.push_back(k);
            children.push_back(aloneJob(b.scripts[k], sessionTimeout(false)));
        }
    }
    harness::runChildren(children, m_settings.jobs, [&](std::size_t j, const ChildResult &child) {
        b.alone[again[j]] = true;
        heardOf(b, again[j], sessionsOf(child, 1).front());
    });
}

std::size_t Campaign::heardInOrder(Batch &b) const {
    std::size_t heard = 0; // all of them, unless the run was interrupted
    while (heard < b.size() && b.endings[heard]) {
        SessionResult &r = b.results[heard];
        const ChildResult &child = *b.endings[heard];
        r.seconds = child.seconds;
        r.finding = findingOf(child);
        if (r.finding && !b.alone[heard] && m_first_scripts.count(r.finding->identity) == 0) {
            break; // a new finding not run alone: not yet known to show it by itself
        }
        if (r.finding) {
            r.standard_error = harness::tailOf(child.err, 2048);
        } else {
            std::string().swap(b.scripts[heard]); // the script is needed only to shrink it
        }
        ++heard;
    }
    for (std::size_t k = heard; k < b.size(); ++k) {
        std::string().swap(b.scripts[k]);
    }
    b.endings.clear();
    return heard;
}

void Campaign::reportInOrder(Batch &b, std::size_t heard, const std::function<void(const SessionResult &)> &session,
                             const std::function<void(const Progress &)> &progress_heard) {
    // In order: a finding is shrunk by the first session that showed it, before the sessions
    // after it are heard of. An interrupted batch reports the sessions that ended before it.
    const bool interrupted = interruption() != 0;
    for (std::size_t k = 0; k < heard; ++k) {
        if (m_settings.max_findings && findings() >= *m_settings.max_findings) {
            break; // the rest of the batch is not heard of: the run ends here
        }
        SessionResult &r = b.results[k];
        // Once interrupted, a new finding is neither shrunk nor written (and may be the
        // interruption's own doing): the report ends before it.
        if (interrupted && r.finding && m_first_scripts.count(r.finding->identity) == 0) {
            break;
        }
        ++m_sessions;
        if (r.finding) {
            const auto known = m_first_scripts.find(r.finding->identity);
            if (known != m_first_scripts.end()) {
                r.same_as = known->second;
            } else if (!interrupted) {
                r.first = true;
                shrinkAndWrite(r, linesOf(b.scripts[k]), progress_heard);
            }
        }
        session(r);
        progress_heard(progress(false));
        if (interruption() != 0) {
            break;
        }
    }
}

void Campaign::run(const std::function<void(const SessionResult &)> &session,
                   const std::function<void(const Progress &)> &progress_heard) {
    m_started = now();
    m_program = currentExecutable();
    while (more()) {
        Batch batch = makeBatch();
        runInChildren(batch, progress_heard);
        if (interruption() == 0) {
            runNewFindingsAlone(batch);
        }
        const std::size_t heard = heardInOrder(batch);
        reportInOrder(batch, heard, session, progress_heard);
        if (interruption() != 0) {
            return;
        }
    }
}

void Campaign::shrinkAndWrite(SessionResult &r, const std::vector<std::string> &lines,
                              const std::function<void(const Progress &)> &progress_heard) {
    const Finding &finding = *r.finding;
    const std::string name = std::string(harness::statusName(finding.status)) + "-" + std::to_string(r.session_seed);
    const std::filesystem::path folder = filePath(m_settings.out_dir);
    r.script_path = joinPath(m_settings.out_dir, name + ".modhost");
    r.session_path = joinPath(m_settings.out_dir, name + ".session.modhost");
    m_first_scripts[finding.identity] = r.script_path;

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!writeFile(r.session_path, findingScript(lines, finding, m_settings, r.session_seed, "the whole session"))) {
        r.problem = cannotWrite("'" + harness::printableLine(r.session_path) + "'");
        return;
    }
    const ScriptLines shrunk = finding.modhost_failed ? lines : shrink(r, lines, progress_heard);
    r.shrunk_lines = shrunk.size();
    const std::string written = findingScript(shrunk, finding, m_settings, r.session_seed, "shrunk from the session");
    if (!writeFile(r.script_path, written)) {
        r.problem = cannotWrite("'" + harness::printableLine(r.script_path) + "'");
        return;
    }
    if (interruption() != 0) {
        return; // written as far as it was shrunk
    }
    // Once more as written, with the trace shown, for the calls that led to the finding, what it
    // says on standard error, and to be sure it replays.
    harness::ChildJob again = aloneJob(written, m_settings.timeout_seconds, TraceShown::Yes);
    const ChildResult replay = runChild(again.program, std::move(again.options));
    const ChildResult ending = sessionsOf(replay, 1).front();
    r.replayed = shows(ending, finding);
    if (r.replayed || finding.modhost_failed) {
        r.standard_error = harness::tailOf(ending.err, 2048);
        r.trace_tail = traceTail(replay.out);
    }
}

bool Campaign::shows(const ChildResult &child, const Finding &finding) {
    const std::optional<Finding> f = findingOf(child);
    return f && !f->modhost_failed && f->identity == finding.identity;
}

ScriptLines Campaign::shrink(SessionResult &r, const ScriptLines &lines,
                             const std::function<void(const Progress &)> &progress_heard) {
    const Finding &finding = *r.finding;
    const double shrink_timeout = sessionTimeout(true);
    const auto test = [&](const std::vector<ScriptLines> &candidates) {
        std::vector<harness::ChildJob> children;
        for (const ScriptLines &c : candidates) {
            children.push_back(aloneJob(scriptText(c), shrink_timeout));
        }
        std::vector<bool> out(candidates.size(), false);
        harness::runChildren(children, m_settings.jobs, [&](std::size_t k, const ChildResult &child) {
            out[k] = shows(sessionsOf(child, 1).front(), finding);
        });
        progress_heard(progress(true));
        return out;
    };
    // A candidate that hangs in one call costs the call time-out; one that runs past the session's
    // costs that again for every candidate, so, until the time-out can follow what sessions take,
    // its shrinking tries far fewer.
    const std::size_t jobs = static_cast<std::size_t>(std::max(m_settings.jobs, 1));
    const bool slow = finding.status == harness::Status::TimedOut && !finding.call_hung &&
                      shrink_timeout >= m_settings.timeout_seconds;
    const std::size_t budget =
        slow ? std::min(m_settings.shrink_budget, jobs * kTimeoutBudgetPerJob) : m_settings.shrink_budget;
    Shrinker shrinker(test, jobs, budget);
    ScriptLines shrunk = shrinker.shrink(lines);
    r.shrink_tries = shrinker.tries();
    return shrunk;
}

} // namespace modhost::fuzz
