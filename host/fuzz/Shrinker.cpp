#include "fuzz/Shrinker.h"

#include "fuzz/Generator.h"
#include "script/Numbers.h"
#include "script/ScriptSyntax.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace modhost::fuzz {

namespace {

// How often one line is made simpler in a row: each step at least halves a number, so a few
// steps reach 0 or 1.
constexpr int kStepsPerLine = 40;
// Rounds of dropping and simplifying: until a round changes nothing (or the budget is spent);
// this only bounds a script that keeps changing.
constexpr int kRounds = 64;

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

// How simple a number is, smaller is simpler: 0 first, then fewer significant digits, then a
// smaller magnitude, then positive before negative. A candidate is only ever a simpler number, so
// shrinking a number ends.
struct Simplicity {
    int nonzero;
    int digits;
    double magnitude;
    int negative;
    bool operator<(const Simplicity &o) const {
        if (nonzero != o.nonzero) {
            return nonzero < o.nonzero;
        }
        if (digits != o.digits) {
            return digits < o.digits;
        }
        if (magnitude != o.magnitude) {
            return magnitude < o.magnitude;
        }
        return negative < o.negative;
    }
};

// A float as a script takes it back: the shortest text that reads back as the same float.
std::string floatWord(double value) {
    for (int precision = 1; precision <= 9; ++precision) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        float back = 0.0f;
        if (parseFloat(text, back) == NumberStatus::Ok &&
            static_cast<double>(back) == static_cast<double>(static_cast<float>(value))) {
            return text;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// `text` is the number as a script writes it (floatWord, or an integer's digits).
Simplicity simplicityOf(double value, const std::string &text) {
    // The significant digits: those of the text before any exponent, without leading and
    // trailing zeros ("-0.0730" has 2, "-2.5e+31" has 2).
    std::string digits;
    for (char c : text.substr(0, text.find_first_of("eE"))) {
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
        }
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    while (text.find_first_of("eE.") != std::string::npos && !digits.empty() && digits.back() == '0') {
        digits.pop_back();
    }
    while (!digits.empty() && digits.back() == '0' && text.find('.') == std::string::npos) {
        digits.pop_back(); // 500000 is as round as 5
    }
    return {value != 0.0, static_cast<int>(digits.size()), std::fabs(value), value < 0.0};
}

// `value` rounded to `digits` significant digits.
double roundedTo(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    return std::strtod(text, nullptr);
}

// Simpler numbers than the one in `word`, simplest first: `fixed` (0, 1, -1, the usual rates ...)
// and the number rounded to 1 and 2 significant digits, cut to an integer and halved, each only
// where it is simpler and, with `positive`, above 0. Integers stay integers.
std::vector<std::string> simplerNumbers(const std::string &word, std::initializer_list<double> fixed, bool positive) {
    int32_t integer = 0;
    float real = 0.0f;
    const bool is_integer = parseInt32(word, integer) == NumberStatus::Ok;
    if (!is_integer && (parseFloat(word, real) != NumberStatus::Ok || !std::isfinite(real))) {
        return {};
    }
    const double value = is_integer ? static_cast<double>(integer) : static_cast<double>(real);
    const auto textOf = [is_integer](double v) {
        return is_integer ? std::to_string(static_cast<int32_t>(v)) : floatWord(v);
    };
    const Simplicity current = simplicityOf(value, textOf(value));
    std::vector<double> candidates(fixed);
    for (int digits : {1, 2}) {
        candidates.push_back(roundedTo(value, digits));
    }
    candidates.push_back(std::trunc(value));
    candidates.push_back(is_integer ? std::trunc(value / 2.0) : value / 2.0);
    std::vector<std::pair<Simplicity, double>> kept;
    for (double c : candidates) {
        if (is_integer && (c != std::trunc(c) || c < INT32_MIN || c > INT32_MAX)) {
            continue;
        }
        if (!is_integer) {
            c = static_cast<double>(static_cast<float>(c)); // what the pin will hold
            if (c == value) {
                continue;
            }
        }
        if (positive && c <= 0.0) {
            continue;
        }
        const Simplicity simplicity = simplicityOf(c, textOf(c));
        const bool known = std::any_of(kept.begin(), kept.end(), [c](const auto &k) { return k.second == c; });
        if (simplicity < current && !known) {
            kept.emplace_back(simplicity, c);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto &k : kept) {
        out.push_back(textOf(k.second));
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
        // A float or an integer pin: 0 or 1 where they show the same, a trigger's fall, then
        // simpler numbers (-1, rounder, smaller).
        for (const char *simple : {"0", "1"}) {
            if (words[2] != simple) {
                withWord(words, 2, {simple}, out);
            }
        }
        out.push_back(joined({"pulse", words[1]}));
        std::vector<std::string> numbers = simplerNumbers(words[2], {-1.0}, false);
        numbers.erase(
            std::remove_if(numbers.begin(), numbers.end(), [](const std::string &n) { return n == "0" || n == "1"; }),
            numbers.end());
        withWord(words, 2, numbers, out);
    } else if (command == "rate" && words.size() == 2) {
        withWord(words, 1, simplerNumbers(words[1], {1000.0, 44100.0, 48000.0}, true), out);
    } else if (command == "block" && words.size() == 2) {
        withWord(words, 1, simplerNumbers(words[1], {1.0}, true), out);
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
