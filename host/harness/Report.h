// Reporters: the results of a run, one output format each. `modhost validate` reports checks and
// `modhost fuzz` its cases through the same ones; a reporter knows nothing of either.
//
//   text   a header, one line per result (status, name, milliseconds), the details indented
//          under each one that did not pass, and a summary line
//   json   one JSON array, one object a line:
//          {"module", "check", "status", "details", "duration_ms", "trace_tail": [...]}
//   junit  JUnit XML: one testsuite per run, one testcase per result; failed is a <failure>,
//          crashed and timed-out an <error>, skipped a <skipped>, a warning passes with its
//          details in <system-out>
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

namespace modhost::validate {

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
};

// One result.
struct ReportEntry {
    std::string module; // the module's name
    std::string name;   // the check's (or case's) name
    Outcome outcome;
    int64_t duration_ms = 0;
};

class Reporter {
  public:
    virtual ~Reporter() = default;
    virtual void begin(const ReportHeader &header) = 0;
    virtual void add(const ReportEntry &entry) = 0; // in the order of the run
    virtual void end() = 0;                         // after the last result
};

// Text for a person; writes each result as it comes. `only_failed` leaves out the passed ones.
std::unique_ptr<Reporter> makeTextReporter(std::ostream &out, bool only_failed);
// JSON, written at end().
std::unique_ptr<Reporter> makeJsonReporter(std::ostream &out);
// JUnit XML for a CI server, written at end().
std::unique_ptr<Reporter> makeJunitReporter(std::ostream &out);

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

} // namespace modhost::validate

#endif
