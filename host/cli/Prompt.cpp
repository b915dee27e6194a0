#include "cli/Prompt.h"

#include "cli/SigintCatcher.h"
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

// The commands Script knows, sorted; those whose second word is a pin; those `at SAMPLE` runs.
const char *const kCommands[] = {"answer", "at",      "block", "close", "copies", "dispatch", "event", "exit", "expect",
                                 "help",   "process", "pulse", "quit",  "rate",   "reopen",   "set",   "show", "trace"};
const char *const kPinCommands[] = {"expect", "pulse", "set", "show"};
const char *const kAtCommands[] = {"event", "pulse", "set"};

bool isPinCommand(const std::string &word) {
    return std::any_of(std::begin(kPinCommands), std::end(kPinCommands),
                       [&](const char *command) { return word == command; });
}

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

Completion completeWord(const std::string &before_cursor, const std::vector<std::string> &pin_names) {
    // The words before the one under the cursor.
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
    Completion c;
    c.word_start = k;
    c.word = before_cursor.substr(k);

    std::vector<std::string> fits;
    const auto offer = [&](std::initializer_list<const char *> words_offered) {
        for (const char *w : words_offered) {
            if (startsWithIgnoringCase(w, c.word)) {
                fits.emplace_back(w);
            }
        }
    };
    // `at SAMPLE COMMAND ...` completes as COMMAND would after its sample.
    const bool at = !words.empty() && words[0] == "at";
    const std::size_t command_words = at ? 2 : 0;
    if (words.empty() && (c.word.empty() || c.word[0] != '#')) {
        for (const char *command : kCommands) {
            if (std::string(command).compare(0, c.word.size(), c.word) == 0) {
                fits.emplace_back(command);
            }
        }
    } else if (at && words.size() == 2) {
        for (const char *command : kAtCommands) {
            if (std::string(command).compare(0, c.word.size(), c.word) == 0) {
                fits.emplace_back(command);
            }
        }
    } else if (words.size() == 1 && words[0] == "trace") {
        offer({"off", "on"});
    } else if (words.size() == 1 && (words[0] == "dispatch" || words[0] == "close")) {
        if (words[0] == "close") {
            offer({"audio", "both", "gui"});
        } else {
            offer({"audio", "gui"});
        }
    } else if (words.size() == 1 && words[0] == "answer") {
        offer({"AM_PIN_COUNT", "GAM_GET_PIN_TEXT"});
    } else if (words.size() == command_words + 1 &&
               (at ? words[2] == "set" || words[2] == "pulse" : isPinCommand(words[0]))) {
        for (const std::string &pin : pin_names) {
            if (startsWithIgnoringCase(pin, c.word) && std::find(fits.begin(), fits.end(), pin) == fits.end()) {
                fits.push_back(pin);
            }
        }
        std::sort(fits.begin(), fits.end());
    }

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
