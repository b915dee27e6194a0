// Campaign: one fuzz run. Sessions are generated from the run's seed and run many in a row in
// child processes (`modhost __sessions`, several side by side); a session that shows a finding
// there runs once more alone, in a child of its own, and that ending is the one kept. The first session
// that shows each
// finding is shrunk and written as a script that `modhost run` replays with the same finding.
// It knows nothing of the command line or of how results are shown.
#ifndef MODHOST_FUZZ_CAMPAIGN_H
#define MODHOST_FUZZ_CAMPAIGN_H

#include "fuzz/Finding.h"
#include "fuzz/Generator.h"
#include "fuzz/Shrinker.h"
#include "harness/ChildPool.h"
#include "instance/AudioInstance.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace modhost::fuzz {

struct CampaignSettings {
    std::string library;
    int32_t module = 0;
    std::vector<PinDescription> pins; // as the module's audio side describes them
    uint64_t seed = 0;
    int jobs = 1;                            // children side by side
    double timeout_seconds = 10.0;           // for each session, at most (see Campaign::sessionTimeout)
    double call_timeout_seconds = 2.0;       // for each call into the module, at most (0: none of its own)
    std::optional<double> duration_seconds;  // stop starting sessions after this long
    std::optional<uint64_t> runs;            // stop after this many sessions
    std::optional<std::size_t> max_findings; // stop once this many distinct findings are known
    bool memcheck = false;                   // every session under valgrind's memcheck (Memcheck.h)
    std::string out_dir;                     // where findings are written
    GeneratorSettings generator;
    std::size_t shrink_budget = 600; // candidates tried to shrink one finding
};

// One session, heard of in the order of the run.
struct SessionResult {
    uint64_t index = 0;
    uint64_t session_seed = 0; // `--seed` with it and `--runs 1` makes this session again
    double seconds = 0.0;      // the child's life
    std::optional<Finding> finding;
    // The first session of the run that showed its finding; only such a one is shrunk and written.
    bool first = false;
    std::size_t lines = 0, shrunk_lines = 0;
    std::size_t shrink_tries = 0;
    std::string script_path;             // the shrunk script
    std::string session_path;            // the whole session
    bool replayed = false;               // the written shrunk script showed the same finding once more
    std::string standard_error;          // the end of the shrunk script's child's standard error
    std::vector<std::string> trace_tail; // its last calls, as the trace shows them
    std::string problem;                 // why a script could not be written
    // For a later session with a known finding: the script of its first.
    std::string same_as;
};

struct Progress {
    uint64_t sessions = 0;    // run so far
    std::size_t findings = 0; // distinct
    double elapsed_seconds = 0.0;
    std::optional<double> seconds_left;
    std::optional<uint64_t> runs_left;
    bool shrinking = false;
};

class Campaign {
  public:
    explicit Campaign(CampaignSettings settings);

    // Runs until the runs are done or the time is up; `session` hears of each session as soon as
    // it and every one before it are known (a first finding once it has been shrunk and written),
    // `progress` now and then.
    void run(const std::function<void(const SessionResult &)> &session,
             const std::function<void(const Progress &)> &progress);

    uint64_t sessions() const { return m_sessions; }
    std::size_t findings() const { return m_first_scripts.size(); }
    double seconds() const;

  private:
    struct Batch; // the sessions started at once

    bool more() const;
    std::size_t sessionsPerChild() const;
    // The time-out of each call into the module, for the sessions' children.
    double callTimeout() const;
    harness::ChildJob childJob(ChildOptions options) const;
    // The child of one session alone (read with sessionsOf(child, 1)).
    harness::ChildJob aloneJob(const std::string &script, double timeout, TraceShown trace = TraceShown::No) const;
    Batch makeBatch() const;
    void heardOf(Batch &batch, std::size_t k, const ChildResult &child);
    // Runs the batch's sessions, many in a row in each child, until each is heard of or the batch
    // stops early.
    void runInChildren(Batch &batch, const std::function<void(const Progress &)> &progress);
    void runNewFindingsAlone(Batch &batch);
    // How many sessions of the batch, from the first on, are known; their results filled in.
    std::size_t heardInOrder(Batch &batch) const;
    void reportInOrder(Batch &batch, std::size_t heard, const std::function<void(const SessionResult &)> &session,
                       const std::function<void(const Progress &)> &progress);
    void shrinkAndWrite(SessionResult &result, const std::vector<std::string> &lines,
                        const std::function<void(const Progress &)> &progress);
    ScriptLines shrink(SessionResult &result, const ScriptLines &lines,
                       const std::function<void(const Progress &)> &progress);
    // The child's ending shows `finding` again.
    static bool shows(const ChildResult &child, const Finding &finding);
    // `running_done`: sessions of the batch running now that have ended, not yet heard of.
    Progress progress(bool shrinking, uint64_t running_done = 0) const;

    CampaignSettings m_settings;
    std::string m_program; // this program, the sessions' children
    double m_started = 0.0;
    uint64_t m_sessions = 0;
    double m_slowest = 0.0; // the longest a session that ended by itself has taken
    // A session has run past its time-out (see sessionsPerChild).
    bool m_hang_seen = false;
    // The time-out of a session: --timeout until sessions have been seen, then a few times the
    // slowest seen (with a floor), never above --timeout. `shrinking`: for a shrinking candidate,
    // where a hang that shows in seconds need not wait for the whole time-out.
    double sessionTimeout(bool shrinking) const;
    std::map<std::string, std::string> m_first_scripts; // identity -> the script written for it
};

// The text of a finding's script: a few comment lines that say what it shows and how to run it,
// then its lines.
std::string findingScript(const std::vector<std::string> &lines, const Finding &finding,
                          const CampaignSettings &settings, uint64_t session_seed, const std::string &what);

} // namespace modhost::fuzz

#endif
