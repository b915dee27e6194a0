// Shrinker: the shortest script that still shows a finding, made from the session that showed it.
//
// First whole lines go (delta debugging: halves, quarters, ... down to single lines), then each
// line left is made simpler while the finding stays: a text cut to the shortest start that still
// shows it, then written as plain letters; a value set made 0, 1, a pulse, -1, or a rounder or
// smaller number; rates and block sizes made rounder or smaller; the optional arguments of a
// dispatcher call dropped. Both steps repeat until neither changes anything (no single line can go
// and no number can be made simpler) or the budget of tries is spent. Candidates are tried in batches, side by side; of
// a batch the first in order that shows the finding wins, so the result is the same however many run at once.
#ifndef MODHOST_FUZZ_SHRINKER_H
#define MODHOST_FUZZ_SHRINKER_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace modhost::fuzz {

using ScriptLines = std::vector<std::string>;

class Shrinker {
  public:
    // Answers, for each candidate, whether it still shows the finding.
    using Test = std::function<std::vector<bool>(const std::vector<ScriptLines> &candidates)>;

    // `parallel`: candidates handed to `test` at once; `budget`: candidates tried in all.
    Shrinker(Test test, std::size_t parallel, std::size_t budget);

    // `script` shows the finding; answers the shortest, simplest script found that does too.
    ScriptLines shrink(ScriptLines script);
    // Candidates tried so far.
    std::size_t tries() const { return m_tries; }

  private:
    // The index of the first of `candidates` that shows the finding, or candidates.size().
    std::size_t first(const std::vector<ScriptLines> &candidates);
    bool dropLines(ScriptLines &script);
    bool simplifyLines(ScriptLines &script);
    bool shortenText(ScriptLines &script, std::size_t line);
    bool spent() const { return m_tries >= m_budget; }

    Test m_test;
    std::size_t m_parallel;
    std::size_t m_budget;
    std::size_t m_tries = 0;
};

// Simpler forms of one script line, simplest first (none for a line that has none). Texts are
// left to the shrinker's own search.
std::vector<std::string> simplerLines(const std::string &line);

} // namespace modhost::fuzz

#endif
