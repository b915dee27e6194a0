// Reporters: the results of a run, one output format each. `modhost validate` reports checks and
// `modhost fuzz` its cases through the same ones; a reporter knows nothing of either.
//
//   text   a header, one line per result (status, name, milliseconds), the details indented
//          under each one that did not pass, and a summary line
//   json   one JSON object (schema in JsonReport.cpp and the README): the run (version, command,
//          modhost version, library, module, seed, start, run time, interrupted) and its results
//   junit  JUnit XML: one testsuite per run, one testcase per result; failed is a <failure>,
//          crashed and timed-out an <error>, skipped a <skipped>, a warning passes with its
//          details in <system-out>
//
// A JSON or JUnit report to a file is written whole after every result, each time to a temporary
// file renamed over it: a run that is interrupted, or whose process dies, leaves a valid report
// of the results so far, marked as interrupted, never an empty or cut file.
//
// Every text a module or a check produced goes out through printable(), so no format is broken by
// what a module wrote.
#ifndef MODHOST_VALIDATE_REPORT_H
#define MODHOST_VALIDATE_REPORT_H

#include "harness/Check.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace modhost::harness {

// What a run was; given once, before the results.
struct ReportHeader {
    std::string command = "validate"; // the modhost command that ran
    std::string noun = "check";       // what one result is of
    std::string library;              // the library's path as given
    int32_t module = 0;
    std::string module_name;
    uint64_t seed = 0;
    int jobs = 1;               // children side by side; 0: everything ran in this process
    std::size_t name_width = 0; // the longest name to come, for aligned text
    std::string modhost_version;
    std::string started; // when the run started, UTC, as 2026-12-19T03:31:18Z
};

// The current time as ReportHeader::started gives it.
std::string utcNow();

// One result.
struct ReportEntry {
    std::string module; // the module's name
    std::string name;   // the check's (or case's) name
    Outcome outcome;
    int64_t duration_ms = 0; // the check's (or session's) own length
    uint64_t seed = 0;       // what the check or session ran with: `--seed` makes it again
    uint64_t index = 0;      // a session's number in its run, from 1 (fuzz)
    int64_t found_ms = 0;    // when the result was known, from the start of the run
    // A fuzz finding: the shrunk script that replays it, the command that does, the whole session
    // and how many later sessions showed the same finding.
    std::string replay_path, replay_command, session_path;
    uint64_t repeats = 0;
    // A later session with a finding already reported: counted in the text's summary, not shown.
    bool repeat = false;
};

// How a run ended; given once, after the results.
struct ReportSummary {
    double run_seconds = 0.0;
    bool interrupted = false; // stopped before its end: the results are those known by then
};

class Reporter {
  public:
    virtual ~Reporter() = default;
    virtual void begin(const ReportHeader &header) = 0;
    virtual void add(const ReportEntry &entry) = 0;     // in the order of the run
    virtual void end(const ReportSummary &summary) = 0; // after the last result
    // The result added `position`-th (from 0) is now `entry` (a finding's repeats counted); a
    // file report shows it from its next writing on.
    virtual void update(std::size_t position, const ReportEntry &entry) {
        (void)position;
        (void)entry;
    }
    // Why the report could not be written (empty when it could); a file report keeps the last
    // whole one it wrote.
    virtual std::string problem() const { return {}; }
};

// Text for a person; writes each result as it comes. `only_failed` leaves out the passed ones.
std::unique_ptr<Reporter> makeTextReporter(std::ostream &out, bool only_failed);
// JSON, written at end().
std::unique_ptr<Reporter> makeJsonReporter(std::ostream &out);
// JUnit XML for a CI server, written at end().
std::unique_ptr<Reporter> makeJunitReporter(std::ostream &out);
// The same to a file, written whole at begin() and after every result (marked as interrupted until
// end()), each time replacing the file at once.
std::unique_ptr<Reporter> makeJsonFileReporter(const std::string &path);
std::unique_ptr<Reporter> makeJunitFileReporter(const std::string &path);

// Where a report that is one document goes: a stream, written once at the end, or a file,
// replaced whole every time. Used by the JSON and JUnit reporters.
class DocumentOutput {
  public:
    explicit DocumentOutput(std::ostream &out) : m_out(&out) {}
    explicit DocumentOutput(std::string path) : m_path(std::move(path)) {}
    // `final`: the document after the last result; a stream gets only that one.
    void write(const std::string &document, bool final);
    const std::string &problem() const { return m_problem; }

  private:
    std::ostream *m_out = nullptr;
    std::string m_path;
    std::string m_problem;
};

// How many results ended with each status, indexed by Status.
struct Tally {
    std::size_t total = 0;
    std::array<std::size_t, 6> by_status{};
    std::size_t of(Status status) const { return by_status[static_cast<std::size_t>(status)]; }
};
Tally tally(const std::vector<ReportEntry> &entries);

// Whether a result with this status makes the run fail: failed, crashed, timed out.
bool isFailure(Status status);

// `text` as every reporter writes it: valid UTF-8, newlines and tabs kept; every other byte
// (control characters, DEL, C1 controls, U+FFFE/U+FFFF, bytes that are no UTF-8) written as \xHH.
std::string printable(const std::string &text);
// The same for a text that stands within one line (a path, a name): line breaks and tabs are
// escaped too.
std::string printableLine(const std::string &text);
std::string printable(const std::string &text, bool one_line);
// A report's path as messages name it: 'FILE', or standard output for "-".
std::string describeOutput(const std::string &path);

} // namespace modhost::harness

#endif
