// The JUnit reporter: the XML a CI server reads (Jenkins, GitLab, GitHub actions that read JUnit).
//
//   <testsuites name="modhost validate" tests=.. failures=.. errors=.. skipped=.. time=..>
//     <testsuite name="<module>" ...same counts...>
//       <properties> library, module, seed, modhost_version, started, interrupted </properties>
//       <testcase name="<check>" classname="<module>" time="<seconds>">
//         <failure|error|skipped message="<first line of the details>" type="<status>">details</...>
//       </testcase>
//
// failed counts as a failure, crashed and timed-out as errors, skipped as skipped; a warning is a
// passing test case with its details in <system-out>.
#include "harness/Report.h"

#include <algorithm>

#include <cstdio>
#include <ostream>
#include <sstream>

namespace modhost::harness {

namespace {

// Text for an attribute value or element content. printable() has already turned every character
// XML cannot carry into \xHH; newlines and tabs in an attribute are written as references so a
// reader keeps them.
std::string escaped(const std::string &text, bool attribute) {
    const std::string clean = printable(text);
    std::string out;
    out.reserve(clean.size());
    for (char c : clean) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string seconds(int64_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(milliseconds) / 1000.0);
    return text;
}

std::string firstLine(const std::string &text) { return text.substr(0, text.find('\n')); }

std::string body(const Outcome &o) {
    std::string text = o.details;
    if (!o.trace_tail.empty()) {
        text += (text.empty() || text.back() == '\n' ? "" : "\n") + std::string("last calls:\n");
        for (const std::string &call : o.trace_tail) {
            text += "  " + call + '\n';
        }
    }
    return text;
}

class JunitReporter : public Reporter {
  public:
    explicit JunitReporter(DocumentOutput output) : m_output(std::move(output)) {}

    void begin(const ReportHeader &header) override {
        m_header = header;
        m_output.write(document(ReportSummary{0.0, true}), false);
    }
    void add(const ReportEntry &entry) override {
        m_entries.push_back(entry);
        // A run that is killed leaves this document: its time is that of its last result.
        m_seconds = std::max(m_seconds, static_cast<double>(entry.found_ms) / 1000.0);
        m_output.write(document(ReportSummary{m_seconds, true}), false);
    }
    void end(const ReportSummary &summary) override { m_output.write(document(summary), true); }
    void update(std::size_t position, const ReportEntry &entry) override {
        if (position < m_entries.size()) {
            m_entries[position] = entry;
        }
    }
    std::string problem() const override { return m_output.problem(); }

  private:
    std::string document(const ReportSummary &summary) {
        m_out.str(std::string());
        const Tally t = tally(m_entries);
        int64_t total_ms = 0;
        for (const ReportEntry &e : m_entries) {
            total_ms += e.duration_ms;
        }
        const std::string counts = " tests=\"" + std::to_string(t.total) + "\" failures=\"" +
                                   std::to_string(t.of(Status::Failed)) + "\" errors=\"" +
                                   std::to_string(t.of(Status::Crashed) + t.of(Status::TimedOut)) + "\" skipped=\"" +
                                   std::to_string(t.of(Status::Skipped)) + "\" time=\"" + seconds(total_ms) + "\"";
        m_out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        m_out << "<testsuites name=\"" << escaped("modhost " + m_header.command, true) << "\"" << counts << ">\n";
        m_out << "  <testsuite name=\"" << escaped(m_header.module_name, true) << "\"" << counts << ">\n";
        m_out << "    <properties>\n";
        property("library", m_header.library);
        property("module", std::to_string(m_header.module));
        property("seed", std::to_string(m_header.seed));
        property("modhost_version", m_header.modhost_version);
        property("started", m_header.started);
        property("run_seconds", seconds(static_cast<int64_t>(summary.run_seconds * 1000.0 + 0.5)));
        property("interrupted", summary.interrupted ? "true" : "false");
        m_out << "    </properties>\n";
        for (const ReportEntry &e : m_entries) {
            testcase(e);
        }
        m_out << "  </testsuite>\n</testsuites>\n";
        return m_out.str();
    }

    void property(const char *name, const std::string &value) {
        m_out << "      <property name=\"" << name << "\" value=\"" << escaped(value, true) << "\"/>\n";
    }

    void testcase(const ReportEntry &e) {
        const Outcome &o = e.outcome;
        m_out << "    <testcase name=\"" << escaped(e.name, true) << "\" classname=\"" << escaped(e.module, true)
              << "\" time=\"" << seconds(e.duration_ms) << "\"";
        const char *element = nullptr;
        switch (o.status) {
        case Status::Passed: m_out << "/>\n"; return;
        case Status::Warning:
            m_out << ">\n      <system-out>" << escaped("warning: " + body(o), false) << "</system-out>\n";
            m_out << "    </testcase>\n";
            return;
        case Status::Failed: element = "failure"; break;
        case Status::Crashed:
        case Status::TimedOut: element = "error"; break;
        case Status::Skipped: element = "skipped"; break;
        }
        m_out << ">\n      <" << element << " message=\"" << escaped(firstLine(o.details), true) << "\" type=\""
              << statusName(o.status) << "\">" << escaped(body(o), false) << "</" << element << ">\n";
        m_out << "    </testcase>\n";
    }

    DocumentOutput m_output;
    std::ostringstream m_out;
    ReportHeader m_header;
    std::vector<ReportEntry> m_entries;
    double m_seconds = 0.0; // the run's time so far
};

} // namespace

std::unique_ptr<Reporter> makeJunitReporter(std::ostream &out) {
    return std::make_unique<JunitReporter>(DocumentOutput(out));
}

std::unique_ptr<Reporter> makeJunitFileReporter(const std::string &path) {
    return std::make_unique<JunitReporter>(DocumentOutput(path));
}

} // namespace modhost::harness
