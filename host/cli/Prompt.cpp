#include "cli/Prompt.h"

#include "cli/SigintCatcher.h"
#include "script/ScriptCommands.h"
#if defined(MODHOST_HAVE_LIBEDIT)
#include "cli/EditPrompt.h"
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#if defined(_WIN32)
#include <chrono>
#include <thread>
#endif

namespace modhost {

namespace {

const char *const kPrompt = "modhost> ";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Pins are found by name ignoring case (as Script does), so a typed prefix matches the same way.
bool startsWithIgnoringCase(const std::string &text, const std::string &prefix) {
    if (prefix.size() > text.size()) {
        return false;
    }
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(text[k])) != std::tolower(static_cast<unsigned char>(prefix[k]))) {
            return false;
        }
    }
    return true;
}

class PlainPrompt final : public LineSource {
  public:
    PlainPrompt(std::istream &in, std::ostream &out) : m_in(in), m_out(out) {}

    Status next(std::string &line) override {
        SigintCatcher catcher; // before the prompt shows: Ctrl-C may follow it at once
        m_out << kPrompt << std::flush;
        if (!catcher.caught() && std::getline(m_in, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return Status::Line;
        }
#if defined(_WIN32)
        // The console ends the read at Ctrl-C before its handler thread has run: give it a moment.
        if (!catcher.caught() && !m_in.bad()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
#endif
        if (catcher.caught()) {
            // The interrupted read left the stream (and standard input's C stream) at an error.
            m_in.clear();
            std::clearerr(stdin);
            m_out << '\n';
            return Status::Cancelled;
        }
        if (m_in.bad()) {
            m_problem = "standard input cannot be read";
            return Status::Error;
        }
        return Status::End;
    }
    std::string problem() const override { return m_problem; }
    bool interactive() const override { return true; }

  private:
    std::istream &m_in;
    std::ostream &m_out;
    std::string m_problem;
};

} // namespace

namespace {

// The words of `before_cursor` before the one under the cursor; `word_start` gets where that one
// starts.
std::vector<std::string> wordsBefore(const std::string &before_cursor, std::size_t &word_start) {
    std::vector<std::string> words;
    std::size_t k = 0;
    while (true) {
        while (k < before_cursor.size() && isBlank(before_cursor[k])) {
            ++k;
        }
        std::size_t end = k;
        while (end < before_cursor.size() && !isBlank(before_cursor[end])) {
            ++end;
        }
        if (end == before_cursor.size()) {
            break;
        }
        words.push_back(before_cursor.substr(k, end - k));
        k = end;
    }
    word_start = k;
    return words;
}

// The names of the commands `keep` picks that start with `typed` (commands are lower case, and
// so is their completion), sorted.
template <typename Keep> std::vector<std::string> commandsStartingWith(const std::string &typed, Keep keep) {
    std::vector<std::string> names;
    for (const ScriptCommand &command : scriptCommands()) {
        if (keep(command) && command.name.substr(0, typed.size()) == typed) {
            names.emplace_back(command.name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the word after `words` names a pin: the first argument of a command that takes one,
// also where `at SAMPLE` defers the command.
bool pinComes(const std::vector<std::string> &words) {
    const bool at = words[0] == "at";
    if (words.size() != (at ? 3u : 1u)) {
        return false;
    }
    const ScriptCommand *command = findScriptCommand(at ? words[2] : words[0]);
    return command != nullptr && command->pin_first && (!at || command->at_runs);
}

// The words that fit where `typed` stands after `words`.
std::vector<std::string> fitsAfter(const std::vector<std::string> &words, const std::string &typed,
                                   const std::vector<std::string> &pin_names) {
    if (words.empty()) {
        if (!typed.empty() && typed[0] == '#') {
            return {}; // a comment
        }
        return commandsStartingWith(typed, [](const ScriptCommand &) { return true; });
    }
    if (words.size() == 2 && words[0] == "at") {
        return commandsStartingWith(typed, [](const ScriptCommand &command) { return command.at_runs; });
    }
    std::vector<std::string> fits;
    const ScriptCommand *command = findScriptCommand(words[0]);
    if (words.size() == 1 && command != nullptr) {
        for (std::string_view choice : command->first_words) {
            if (startsWithIgnoringCase(std::string(choice), typed)) {
                fits.emplace_back(choice);
            }
        }
    }
    if (pinComes(words)) {
        for (const std::string &pin : pin_names) {
            if (startsWithIgnoringCase(pin, typed) && std::find(fits.begin(), fits.end(), pin) == fits.end()) {
                fits.push_back(pin);
            }
        }
        std::sort(fits.begin(), fits.end());
    }
    return fits;
}

} // namespace

Completion completeWord(const std::string &before_cursor, const std::vector<std::string> &pin_names) {
    Completion c;
    const std::vector<std::string> words = wordsBefore(before_cursor, c.word_start);
    c.word = before_cursor.substr(c.word_start);
    std::vector<std::string> fits = fitsAfter(words, c.word, pin_names);
    if (fits.size() == 1) {
        c.word = fits[0] + ' ';
    } else if (fits.size() > 1) {
        std::size_t shared = fits[0].size();
        for (const std::string &fit : fits) {
            shared = std::min(
                shared,
                static_cast<std::size_t>(
                    std::mismatch(fit.begin(), fit.begin() + std::min(shared, fit.size()), fits[0].begin()).first -
                    fit.begin()));
        }
        // A shared prefix no longer than the typed word would only change its case.
        if (shared > c.word.size()) {
            c.word = fits[0].substr(0, shared);
        }
        c.choices = std::move(fits);
    }
    return c;
}

std::unique_ptr<LineSource> makePlainPrompt(std::istream &in, std::ostream &out) {
    return std::make_unique<PlainPrompt>(in, out);
}

std::unique_ptr<LineSource> makePrompt(std::vector<std::string> pin_names, std::ostream &out) {
#if defined(MODHOST_HAVE_LIBEDIT)
    return makeEditPrompt(std::move(pin_names), out);
#else
    (void)pin_names;
    return makePlainPrompt(std::cin, out);
#endif
}

bool promptEditsLines() {
#if defined(MODHOST_HAVE_LIBEDIT)
    return true;
#else
    return false;
#endif
}

} // namespace modhost
