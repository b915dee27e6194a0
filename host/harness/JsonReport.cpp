// The JSON reporter: one object for scripts and other tools, the run and then its results.
//
//   {"version": 1, "command": "validate", "modhost_version": "1.2.3", "library": "lib.sem",
//    "module": 0, "module_name": "zr_TextStash", "seed": 42, "jobs": 8,
//    "started": "2026-12-19T03:31:18Z", "run_seconds": 1.234, "interrupted": false,
//    "results": [
//   {"module":"zr_TextStash","check":"records.audio","seed":42,"status":"passed","details":"",
//    "found_ms":15,"duration_ms":3,"trace_tail":[]},
//   ...
//   ]}
//
// A fuzz result names its "session" by its number in the run and adds "replay_path",
// "replay_command", "session_path" and "repeats". Each result is one line. Until the run has
// ended the report says "interrupted": true, with the time of its last result as "run_seconds".
#include "harness/Report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace modhost::harness {

namespace {

// The version of the report's layout: raised when a field changes meaning or goes.
constexpr int kReportVersion = 1;

class JsonReporter : public Reporter {
  public:
    explicit JsonReporter(DocumentOutput output) : m_output(std::move(output)) {}

    void begin(const ReportHeader &header) override {
        m_header = header;
        m_output.write(document(ReportSummary{0.0, true}), false);
    }

    void add(const ReportEntry &entry) override {
        m_lines.push_back(line(entry));
        // A run that is killed leaves this document: its time is that of its last result.
        m_seconds = std::max(m_seconds, static_cast<double>(entry.found_ms) / 1000.0);
        m_output.write(document(ReportSummary{m_seconds, true}), false);
    }

    void update(std::size_t position, const ReportEntry &entry) override {
        if (position < m_lines.size()) {
            m_lines[position] = line(entry);
        }
    }

    void end(const ReportSummary &summary) override { m_output.write(document(summary), true); }

    std::string problem() const override { return m_output.problem(); }

  private:
    std::string line(const ReportEntry &entry) const {
        // ordered_json keeps the fields in the order a reader expects them.
        nlohmann::ordered_json o;
        o["module"] = printable(entry.module);
        if (m_header.noun == "session") {
            o["session"] = entry.index;
        } else {
            o[m_header.noun] = printable(entry.name);
        }
        o["seed"] = entry.seed;
        o["status"] = statusName(entry.outcome.status);
        o["details"] = printable(entry.outcome.details);
        o["found_ms"] = entry.found_ms;
        o["duration_ms"] = entry.duration_ms;
        if (m_header.command == "fuzz") {
            o["replay_path"] = printable(entry.replay_path);
            o["replay_command"] = printable(entry.replay_command);
            o["session_path"] = printable(entry.session_path);
            o["repeats"] = entry.repeats;
        }
        o["trace_tail"] = nlohmann::ordered_json::array();
        for (const std::string &call : entry.outcome.trace_tail) {
            o["trace_tail"].push_back(printable(call));
        }
        return o.dump();
    }

    std::string document(const ReportSummary &summary) const {
        nlohmann::ordered_json run;
        run["version"] = kReportVersion;
        run["command"] = m_header.command;
        run["modhost_version"] = printable(m_header.modhost_version);
        run["library"] = printable(m_header.library);
        run["module"] = m_header.module;
        run["module_name"] = printable(m_header.module_name);
        run["seed"] = m_header.seed;
        run["jobs"] = m_header.jobs;
        run["started"] = m_header.started;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", summary.run_seconds);
        run["run_seconds"] = nlohmann::ordered_json::parse(seconds);
        run["interrupted"] = summary.interrupted;
        std::string text = run.dump();
        text.pop_back(); // the closing brace: the results come first
        text += ",\"results\":[";
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            text += (i == 0 ? "\n" : ",\n") + m_lines[i];
        }
        text += "\n]}\n";
        return text;
    }

    DocumentOutput m_output;
    ReportHeader m_header;
    std::vector<std::string> m_lines;
    double m_seconds = 0.0; // the run's time so far
};

} // namespace

std::unique_ptr<Reporter> makeJsonReporter(std::ostream &out) {
    return std::make_unique<JsonReporter>(DocumentOutput(out));
}

std::unique_ptr<Reporter> makeJsonFileReporter(const std::string &path) {
    return std::make_unique<JsonReporter>(DocumentOutput(path));
}

} // namespace modhost::harness
