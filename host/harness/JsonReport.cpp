// The JSON reporter: one array, one object a line, for scripts and other tools.
//
//   [
//   {"module":"zr_TextStash","check":"records.audio","status":"passed","details":"","duration_ms":3,"trace_tail":[]},
//   ...
//   ]
#include "harness/Report.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace modhost::validate {

namespace {

class JsonReporter : public Reporter {
  public:
    explicit JsonReporter(std::ostream &out) : m_out(out) {}

    void begin(const ReportHeader &header) override { m_noun = header.noun; }

    void add(const ReportEntry &entry) override {
        // ordered_json keeps the fields in the order a reader expects them.
        nlohmann::ordered_json o;
        o["module"] = printable(entry.module);
        o[m_noun] = printable(entry.name);
        o["status"] = statusName(entry.outcome.status);
        o["details"] = printable(entry.outcome.details);
        o["duration_ms"] = entry.duration_ms;
        o["trace_tail"] = nlohmann::ordered_json::array();
        for (const std::string &call : entry.outcome.trace_tail) {
            o["trace_tail"].push_back(printable(call));
        }
        m_lines.push_back(o.dump());
    }

    void end() override {
        m_out << '[';
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            m_out << (i == 0 ? "\n" : ",\n") << m_lines[i];
        }
        m_out << "\n]\n";
        m_out.flush();
    }

  private:
    std::ostream &m_out;
    std::string m_noun = "check";
    std::vector<std::string> m_lines;
};

} // namespace

std::unique_ptr<Reporter> makeJsonReporter(std::ostream &out) { return std::make_unique<JsonReporter>(out); }

} // namespace modhost::validate
