#include "fuzz/Shrinker.h"

#include "fuzz/Generator.h"
#include "script/Numbers.h"
#include "script/ScriptSyntax.h"

#include <algorithm>

namespace modhost::fuzz {

namespace {

// How often one line is made simpler in a row: each step at least halves a number, so a few
// steps reach 0 or 1.
constexpr int kStepsPerLine = 40;
// Rounds of dropping and simplifying; a round that changes nothing ends them sooner.
constexpr int kRounds = 4;

std::vector<std::string> wordsOf(const std::string &line) {
    ScriptWords w;
    std::string problem;
    if (!splitWords(line, w, problem)) {
        return {};
    }
    return std::vector<std::string>(w.word, w.word + w.count);
}

std::string joined(const std::vector<std::string> &words) {
    std::string out;
    for (const std::string &w : words) {
        out += (out.empty() ? "" : " ") + w;
    }
    return out;
}

// Integers nearer 0 than the one in `word`: 0, 1 and half of it, as far as they are.
std::vector<std::string> smallerIntegers(const std::string &word) {
    int32_t value = 0;
    if (parseInt32(word, value) != NumberStatus::Ok || value == 0) {
        return {};
    }
    std::vector<std::string> out = {"0"};
    if (value > 1 || value < -1) {
        out.push_back("1");
    }
    if ((value > 2 || value < -2) && value / 2 != 1) {
        out.push_back(std::to_string(value / 2));
    }
    return out;
}

// The line with word `k` replaced by each of `replacements`.
void withWord(const std::vector<std::string> &words, std::size_t k, const std::vector<std::string> &replacements,
              std::vector<std::string> &out) {
    for (const std::string &r : replacements) {
        std::vector<std::string> changed = words;
        changed[k] = r;
        out.push_back(joined(changed));
    }
}

bool isTextSet(const std::vector<std::string> &words) {
    return words.size() == 3 && words[0] == "set" && !words[2].empty() && words[2][0] == '"';
}

} // namespace

std::vector<std::string> simplerLines(const std::string &line) {
    const std::vector<std::string> words = wordsOf(line);
    std::vector<std::string> out;
    if (words.empty()) {
        return out;
    }
    const std::string &command = words[0];
    if (command == "set" && words.size() == 3 && !isTextSet(words)) {
        // A float or an integer pin: 0 or 1 where they show the same.
        for (const char *simple : {"0", "1"}) {
            if (words[2] != simple) {
                withWord(words, 2, {simple}, out);
            }
        }
    } else if (command == "dispatch" && words.size() == 6) {
        out.push_back(joined({words[0], words[1], words[2]})); // index, value and option 0
    } else if (command == "event" && words.size() == 6) {
        // The time and both values; the type and the word stay, for they decide what is legal.
        if (words[1] != "0" || words[3] != "0" || words[4] != "0") {
            out.push_back(joined({words[0], "0", words[2], "0", "0", words[5]}));
        }
        for (std::size_t k : {std::size_t{1}, std::size_t{3}, std::size_t{4}}) {
            withWord(words, k, smallerIntegers(words[k]), out);
        }
    } else if (command == "process" && words.size() == 2) {
        withWord(words, 1, smallerIntegers(words[1]), out);
    }
    return out;
}

Shrinker::Shrinker(Test test, std::size_t parallel, std::size_t budget)
    : m_test(std::move(test)), m_parallel(std::max<std::size_t>(parallel, 1)), m_budget(budget) {}

std::size_t Shrinker::first(const std::vector<ScriptLines> &candidates) {
    std::size_t start = 0;
    while (start < candidates.size() && !spent()) {
        const std::size_t count = std::min({m_parallel, candidates.size() - start, m_budget - m_tries});
        const std::vector<ScriptLines> batch(candidates.begin() + static_cast<std::ptrdiff_t>(start),
                                             candidates.begin() + static_cast<std::ptrdiff_t>(start + count));
        const std::vector<bool> shows = m_test(batch);
        m_tries += count;
        for (std::size_t k = 0; k < count && k < shows.size(); ++k) {
            if (shows[k]) {
                return start + k;
            }
        }
        start += count;
    }
    return candidates.size();
}

bool Shrinker::dropLines(ScriptLines &script) {
    bool changed = false;
    std::size_t parts = 2;
    while (!script.empty() && !spent()) {
        parts = std::min(parts, script.size());
        const std::size_t chunk = (script.size() + parts - 1) / parts;
        std::vector<ScriptLines> candidates;
        for (std::size_t start = 0; start < script.size(); start += chunk) {
            ScriptLines without(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(start));
            without.insert(without.end(),
                           script.begin() + static_cast<std::ptrdiff_t>(std::min(start + chunk, script.size())),
                           script.end());
            candidates.push_back(std::move(without));
        }
        const std::size_t found = first(candidates);
        if (found < candidates.size()) {
            script = std::move(candidates[found]);
            changed = true;
            parts = std::max<std::size_t>(parts - 1, 2);
            continue;
        }
        if (parts >= script.size()) {
            break;
        }
        parts = std::min(parts * 2, script.size());
    }
    return changed;
}

bool Shrinker::shortenText(ScriptLines &script, std::size_t line) {
    std::vector<std::string> words = wordsOf(script[line]);
    std::string text, problem;
    if (!isTextSet(words) || !parseQuoted(words[2], text, problem) || text.empty()) {
        return false;
    }
    const auto lineWith = [&](const std::string &t) {
        words[2] = quoteForScript(t);
        return joined(words);
    };
    const auto withText = [&](const std::string &t) {
        ScriptLines candidate = script;
        candidate[line] = lineWith(t);
        return candidate;
    };
    // The shortest start of the text that still shows the finding lies above `fails` and at or
    // below `shows`: a search that tries several lengths at once, spread between the two.
    long long fails = -1;
    std::size_t shows = text.size();
    while (static_cast<long long>(shows) - fails > 1 && !spent()) {
        const std::size_t gap = static_cast<std::size_t>(static_cast<long long>(shows) - fails - 1);
        const std::size_t count = std::min({m_parallel, gap, m_budget - m_tries});
        std::vector<std::size_t> lengths;
        std::vector<ScriptLines> candidates;
        // `count` lengths that cut the span from `fails` to `shows` into equal parts; with at least
        // as many lengths in it as are tried, they are distinct and inside it.
        const auto span = static_cast<unsigned long long>(gap + 1);
        for (std::size_t k = 1; k <= count; ++k) {
            const auto length = static_cast<std::size_t>(fails + static_cast<long long>(span * k / (count + 1)));
            lengths.push_back(length);
            candidates.push_back(withText(text.substr(0, length)));
        }
        const std::vector<bool> results = m_test(candidates);
        m_tries += candidates.size();
        std::size_t k = 0;
        while (k < lengths.size() && !(k < results.size() && results[k])) {
            fails = static_cast<long long>(lengths[k]);
            ++k;
        }
        if (k < lengths.size()) {
            shows = lengths[k];
        }
    }
    bool changed = false;
    if (shows < text.size()) {
        text.resize(shows);
        script[line] = lineWith(text);
        changed = true;
    }
    // The same length in plain letters, where the bytes themselves do not matter.
    const std::string plain(text.size(), 'x');
    if (plain != text && !spent()) {
        std::vector<ScriptLines> candidate = {withText(plain)};
        if (first(candidate) == 0) {
            script = std::move(candidate[0]);
            changed = true;
        }
    }
    return changed;
}

bool Shrinker::simplifyLines(ScriptLines &script) {
    bool changed = false;
    for (std::size_t line = 0; line < script.size() && !spent(); ++line) {
        changed = shortenText(script, line) || changed;
        for (int step = 0; step < kStepsPerLine && !spent(); ++step) {
            const std::vector<std::string> simpler = simplerLines(script[line]);
            std::vector<ScriptLines> candidates;
            for (const std::string &s : simpler) {
                candidates.push_back(script);
                candidates.back()[line] = s;
            }
            const std::size_t found = first(candidates);
            if (found == candidates.size()) {
                break;
            }
            script = std::move(candidates[found]);
            changed = true;
        }
    }
    return changed;
}

ScriptLines Shrinker::shrink(ScriptLines script) {
    for (int round = 0; round < kRounds && !spent(); ++round) {
        const bool dropped = dropLines(script);
        const bool simplified = simplifyLines(script);
        if (!dropped && !simplified) {
            break;
        }
    }
    return script;
}

} // namespace modhost::fuzz
