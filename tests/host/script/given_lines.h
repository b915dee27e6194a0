// A script's lines as a test gives them, one string a line, read as from a file.
#ifndef TESTS_HOST_SCRIPT_GIVEN_LINES_H
#define TESTS_HOST_SCRIPT_GIVEN_LINES_H

#include "script/LineSource.h"

#include <string>
#include <utility>
#include <vector>

namespace script_test {

class GivenLines : public modhost::LineSource {
  public:
    explicit GivenLines(std::vector<std::string> lines) : m_lines(std::move(lines)) {}
    Status next(std::string &line) override {
        if (m_next == m_lines.size()) {
            return Status::End;
        }
        line = m_lines[m_next++];
        return Status::Line;
    }
    std::string problem() const override { return ""; }
    bool interactive() const override { return false; }

  private:
    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
};

} // namespace script_test

#endif
