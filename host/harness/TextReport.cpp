// The text reporter: for a person at a terminal or reading a CI log.
//
//   modhost validate lib.sem (module 0 zr_TextStash), seed 42, 8 jobs
//     passed     records.audio           3 ms
//     failed     records.gui            12 ms
//         the rule broken, what was expected and what was seen
//         last calls:
//           host -> library makeModule ...
//   2 checks: 1 passed, 1 failed
#include "harness/Report.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace modhost::harness {

namespace {

// The least width of the status column; a longer word would widen its line, not be cut.
constexpr std::size_t kStatusWidth = 9; // "timed-out"
const char kDetailIndent[] = "      ";

// Adds an "s" for every number but one: "0 checks", "1 check", "2 checks".
std::string plural(std::size_t n, const std::string &noun) {
    return std::to_string(n) + ' ' + noun + (n == 1 ? "" : "s");
}

void writeIndented(std::ostream &out, const std::string &text, const char *indent) {
    std::size_t start = 0;
    // Empty text writes nothing, and a final newline adds no blank line; an empty line in the
    // middle comes out as the indent alone.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        out << indent << text.substr(start, end - start) << '\n';
        start = end + 1;
    }
}

class TextReporter : public Reporter {
  public:
    TextReporter(std::ostream &out, bool only_failed) : m_out(out), m_only_failed(only_failed) {}

    void begin(const ReportHeader &header) override {
        // Kept for later calls: add() pads names to its width, and end() needs its noun.
        m_header = header;
        m_out << "modhost " << header.command << ' ' << printableLine(header.library) << " (module " << header.module
              << ' ' << printableLine(header.module_name) << "), seed " << header.seed << ", "
              << (header.jobs == 0 ? std::string("in process") : plural(static_cast<std::size_t>(header.jobs), "job"))
              << '\n';
        m_out.flush();
    }

    void add(const ReportEntry &entry) override {
        if (entry.repeat) {
            // The rest of the entry is dropped, so a long run with many repeats does not hold
            // their texts in memory.
            ReportEntry counted; // only its status counts
            counted.outcome.status = entry.outcome.status;
            m_entries.push_back(std::move(counted));
            return;
        }
        // Stored before the filter below, so the summary also counts passed results that are not
        // shown.
        m_entries.push_back(entry);
        const Outcome &o = entry.outcome;
        if (m_only_failed && o.status == Status::Passed) {
            return;
        }
        std::string status = statusName(o.status);
        // The max() keeps resize() from cutting a longer text; "failed" gets three spaces to reach
        // nine.
        status.resize(std::max(status.size(), kStatusWidth), ' ');
        // Escaped before it is padded, since an escape such as \x1B takes four columns in place of
        // one byte.
        std::string name = printable(entry.name);
        name.resize(std::max(name.size(), m_header.name_width), ' ');
        char ms[32];
        // Right-aligned in six columns, so 3 and 12 line up at their last digit; a longer number
        // pushes the unit to the right.
        std::snprintf(ms, sizeof ms, "%6lld ms", static_cast<long long>(entry.duration_ms));
        m_out << "  " << status << "  " << name << "  " << ms << '\n';
        // Skipped results and warnings show their details too, not only failures.
        if (o.status != Status::Passed) {
            writeIndented(m_out, printable(o.details), kDetailIndent);
            if (!o.trace_tail.empty()) {
                m_out << kDetailIndent << "last calls:\n";
                for (const std::string &call : o.trace_tail) {
                    m_out << kDetailIndent << "  " << printable(call) << '\n';
                }
            }
        }
        m_out.flush(); // a long run shows each result as it comes
    }

    void end(const ReportSummary &summary) override {
        if (summary.interrupted) {
            m_out << "interrupted: the results so far\n";
        }
        const Tally t = tally(m_entries);
        m_out << plural(t.total, m_header.noun) << ": " << t.of(Status::Passed) << " passed";
        // The passed count is printed even when it is 0, these only when they occur: two passed
        // and one timed out give "3 checks: 2 passed, 1 timed-out".
        for (Status s : {Status::Failed, Status::Crashed, Status::TimedOut, Status::Skipped}) {
            if (t.of(s) > 0) {
                m_out << ", " << t.of(s) << ' ' << statusName(s);
            }
        }
        // Apart from the loop because this word takes a plural: "1 warning", "2 warnings".
        if (t.of(Status::Warning) > 0) {
            m_out << ", " << plural(t.of(Status::Warning), "warning");
        }
        m_out << '\n';
        m_out.flush();
    }

  private:
    // Held by reference, so the stream must outlive the reporter.
    std::ostream &m_out;
    bool m_only_failed;
    ReportHeader m_header;
    // One entry per add(), repeats included; end() tallies them.
    std::vector<ReportEntry> m_entries;
};

} // namespace

std::unique_ptr<Reporter> makeTextReporter(std::ostream &out, bool only_failed) {
    return std::make_unique<TextReporter>(out, only_failed);
}

} // namespace modhost::harness
