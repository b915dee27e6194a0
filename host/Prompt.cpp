#include "Prompt.h"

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

#if defined(MODHOST_HAVE_LIBEDIT)
#include <histedit.h>
#include <langinfo.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cwchar>
#endif

namespace modhost {

namespace {

const char *const kPrompt = "modhost> ";

// The commands Script knows, sorted, and those whose second word is a pin.
const char *const kCommands[] = {"exit", "expect", "help", "process", "pulse", "quit", "set", "show", "trace"};
const char *const kPinCommands[] = {"expect", "pulse", "set", "show"};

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

// Set by the SIGINT handler while a prompt waits; a signal handler can reach nothing else.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onInterrupt(int) { g_interrupted = 1; }

// Catches SIGINT for as long as it lives and puts the previous handling back afterwards. On POSIX
// the handler is installed without SA_RESTART, so that the blocked read of the terminal returns
// (EINTR) instead of going on waiting.
//
// With Delivery::OnlyWhileWaiting (POSIX) SIGINT is also blocked for the catcher's life: it stays
// pending until the reader waits for a key with pselect, which lets it in and returns at once. A
// Ctrl-C that comes between the prompt's showing and the wait is then not lost to a read that has
// not started yet.
class SigintCatcher {
  public:
    enum class Delivery { Anytime, OnlyWhileWaiting };

    explicit SigintCatcher(Delivery delivery = Delivery::Anytime) {
        g_interrupted = 0;
#if defined(_WIN32)
        (void)delivery;
        m_previous = std::signal(SIGINT, onInterrupt);
#else
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGINT, &action, &m_previous);
        if (delivery == Delivery::OnlyWhileWaiting) {
            sigset_t sigint;
            sigemptyset(&sigint);
            sigaddset(&sigint, SIGINT);
            m_blocked = pthread_sigmask(SIG_BLOCK, &sigint, &m_previous_mask) == 0;
        }
#endif
    }
    ~SigintCatcher() {
#if defined(_WIN32)
        std::signal(SIGINT, m_previous);
#else
        if (m_blocked) {
            // A Ctrl-C still pending reaches onInterrupt here, not the handling put back next.
            pthread_sigmask(SIG_SETMASK, &m_previous_mask, nullptr);
        }
        sigaction(SIGINT, &m_previous, nullptr);
#endif
    }
    SigintCatcher(const SigintCatcher &) = delete;
    SigintCatcher &operator=(const SigintCatcher &) = delete;

    bool caught() const { return g_interrupted != 0; }

  private:
#if defined(_WIN32)
    void (*m_previous)(int);
#else
    struct sigaction m_previous {};
    sigset_t m_previous_mask{};
    bool m_blocked = false;
#endif
};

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

#if defined(MODHOST_HAVE_LIBEDIT)

constexpr int kHistoryLines = 1000;

std::string historyPath() {
    const char *home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd *user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    return home != nullptr && *home != '\0' ? std::string(home) + "/.modhost_history" : std::string();
}

// libedit counts what it deletes in characters, not bytes.
int characterCount(const std::string &text) {
    const std::size_t n = std::mbstowcs(nullptr, text.c_str(), 0);
    return static_cast<int>(n == static_cast<std::size_t>(-1) ? text.size() : n);
}

class EditPrompt final : public LineSource {
  public:
    EditPrompt(std::vector<std::string> pin_names, std::ostream &out)
        : m_pins(std::move(pin_names)), m_out(out), m_ctype(TerminalCharacters()), m_history(history_init()),
          m_edit(el_init("modhost", stdin, stdout, stderr)) {
        HistEvent event;
        history(m_history, &event, H_SETSIZE, kHistoryLines);
        history(m_history, &event, H_SETUNIQUE, 1);
        loadHistory();

        el_set(m_edit, EL_CLIENTDATA, this);
        el_set(m_edit, EL_EDITOR, "emacs");
        el_set(m_edit, EL_SIGNAL, 0); // SIGINT is caught here, around el_gets (see next)
        el_set(m_edit, EL_GETCFN, &EditPrompt::readKey);
        el_set(m_edit, EL_PROMPT, &EditPrompt::promptText);
        el_set(m_edit, EL_HIST, history, m_history);
        // The narrow el_set copies a function's name and help and never frees them; the wide one
        // keeps the pointers, to text that lives as long as the program.
        el_wset(m_edit, EL_ADDFN, L"modhost-complete", L"Complete a modhost command or pin name",
                &EditPrompt::complete);
        el_set(m_edit, EL_BIND, "^I", "modhost-complete", nullptr);
        el_source(m_edit, nullptr); // the user's ~/.editrc may bind keys otherwise
    }
    ~EditPrompt() override {
        el_end(m_edit);
        history_end(m_history);
        if (!m_ctype.empty()) {
            std::setlocale(LC_CTYPE, m_ctype.c_str());
        }
    }
    EditPrompt(const EditPrompt &) = delete;
    EditPrompt &operator=(const EditPrompt &) = delete;

    Status next(std::string &line) override {
        m_out.flush();
        std::fflush(stdout);
        el_resize(m_edit); // the terminal may have changed size while a command ran
        SigintCatcher catcher(SigintCatcher::Delivery::OnlyWhileWaiting);
        // el_gets would print the prompt first and take the terminal after: keys typed as soon as
        // the prompt shows would be echoed by the terminal itself, and a Ctrl-D among them lost.
        el_set(m_edit, EL_PREP_TERM, 1);
        int count = 0;
        const char *text = catcher.caught() ? nullptr : el_gets(m_edit, &count);
        const int read_error = errno;
        if (text == nullptr && catcher.caught()) {
            // The read returned early (or never started): drop the line typed so far and give the
            // terminal back, as el_gets does when it returns a line.
            el_reset(m_edit);
            std::fputs("\n", stdout);
            std::fflush(stdout);
            return Status::Cancelled;
        }
        if (text == nullptr) {
            if (count < 0) {
                m_problem = std::string("the terminal cannot be read: ") + std::strerror(read_error);
                return Status::Error;
            }
            return Status::End;
        }
        line.assign(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        if (std::any_of(line.begin(), line.end(), [](char c) { return !isBlank(c); })) {
            HistEvent event;
            history(m_history, &event, H_ENTER, line.c_str());
            saveHistory();
        }
        return Status::Line;
    }
    std::string problem() const override { return m_problem; }
    bool interactive() const override { return true; }

  private:
    static EditPrompt &from(EditLine *edit) {
        void *data = nullptr;
        el_get(edit, EL_CLIENTDATA, &data);
        return *static_cast<EditPrompt *>(data);
    }

    // libedit decodes the typed bytes into characters, and encodes the line it returns, by the
    // C library's character locale, which starts as "C" (ASCII: every other byte is dropped). So
    // while the prompt lives it reads by the environment's locale, or by UTF-8 where that is ASCII
    // too. Answers the locale to put back afterwards.
    static std::string TerminalCharacters() {
        const char *current = std::setlocale(LC_CTYPE, nullptr);
        std::string previous = current != nullptr ? current : "";
        if (std::setlocale(LC_CTYPE, "") == nullptr || std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0) {
            std::setlocale(LC_CTYPE, "C.UTF-8");
        }
        return previous;
    }

    // libedit's key reader, as its own reads the terminal (a byte at a time, decoded by the
    // locale), except that it waits with pselect, the one place where SIGINT gets in (see
    // SigintCatcher). 1: a character; 0: end of input; -1: Ctrl-C or a read error.
    static int readKey(EditLine *edit, wchar_t *key) {
        *key = L'\0';
        FILE *in = stdin;
        el_get(edit, EL_GETFP, 0, &in);
        const int fd = fileno(in);
        sigset_t waiting;
        pthread_sigmask(SIG_SETMASK, nullptr, &waiting);
        sigdelset(&waiting, SIGINT);
        char bytes[MB_LEN_MAX];
        std::size_t have = 0;
        while (true) {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(fd, &ready);
            if (pselect(fd + 1, &ready, nullptr, nullptr, nullptr, &waiting) < 0) {
                if (errno == EINTR && g_interrupted == 0) {
                    continue; // another signal
                }
                return -1;
            }
            const ssize_t n = read(fd, bytes + have, 1);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                return -1;
            }
            if (n == 0) {
                return 0;
            }
            ++have;
            while (have > 0) {
                std::mbstate_t state{};
                const std::size_t used = std::mbrtowc(key, bytes, have, &state);
                if (used == static_cast<std::size_t>(-2)) {
                    if (have == sizeof bytes) {
                        errno = EILSEQ;
                        return -1;
                    }
                    break; // more bytes of the same character
                }
                if (used != static_cast<std::size_t>(-1)) {
                    return 1;
                }
                // No character: drop a byte that starts none, or decode anew from the byte that
                // broke the sequence.
                if (have == 1) {
                    have = 0;
                } else {
                    bytes[0] = bytes[have - 1];
                    have = 1;
                }
            }
        }
    }

    static char *promptText(EditLine *) {
        static char text[] = "modhost> ";
        return text;
    }

    // Bound to Tab. libedit is C: nothing may be thrown back into it.
    static unsigned char complete(EditLine *edit, int) {
        try {
            EditPrompt &self = from(edit);
            const LineInfo *info = el_line(edit);
            const std::string before(info->buffer, info->cursor);
            const Completion c = completeWord(before, self.m_pins);
            const std::string typed = before.substr(c.word_start);
            if (c.word != typed) {
                el_deletestr(edit, characterCount(typed));
                return el_insertstr(edit, c.word.c_str()) == 0 ? CC_REFRESH : CC_ERROR;
            }
            if (c.choices.empty()) {
                return CC_REFRESH_BEEP;
            }
            FILE *screen = stdout;
            el_get(edit, EL_GETFP, 1, &screen);
            std::fputs("\n", screen);
            for (const std::string &choice : c.choices) {
                std::fputs(choice.c_str(), screen);
                std::fputs("  ", screen);
            }
            std::fputs("\n", screen);
            return CC_REDISPLAY;
        } catch (...) {
            return CC_ERROR;
        }
    }

    // A history file that exists but cannot be read (not libedit's, or no permission) is left as
    // it is: writing this session's lines over it would lose the person's earlier ones.
    void loadHistory() {
        m_history_file = historyPath();
        if (m_history_file.empty()) {
            return;
        }
        struct stat info {};
        if (stat(m_history_file.c_str(), &info) != 0 || (S_ISREG(info.st_mode) && info.st_size == 0)) {
            return;
        }
        HistEvent event;
        if (history(m_history, &event, H_LOAD, m_history_file.c_str()) < 0) {
            m_out << "modhost: cannot read the history file " << m_history_file
                  << "; lines typed now are not kept in it\n";
            m_history_file.clear();
        }
    }

    void saveHistory() {
        if (m_history_file.empty()) {
            return;
        }
        HistEvent event;
        errno = 0;
        if (history(m_history, &event, H_SAVE, m_history_file.c_str()) < 0) {
            const int error = errno;
            m_out << "modhost: cannot write the history file " << m_history_file;
            if (error != 0) {
                m_out << ": " << std::strerror(error);
            }
            m_out << "; lines typed now are not kept in it\n";
            m_history_file.clear();
        }
    }

    std::vector<std::string> m_pins;
    std::ostream &m_out;
    std::string m_ctype; // the character locale before the prompt; set before el_init reads it
    History *m_history;
    EditLine *m_edit;
    std::string m_history_file; // empty: this session keeps no history file
    std::string m_problem;
};

#endif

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
    if (words.empty() && (c.word.empty() || c.word[0] != '#')) {
        for (const char *command : kCommands) {
            if (std::string(command).compare(0, c.word.size(), c.word) == 0) {
                fits.emplace_back(command);
            }
        }
    } else if (words.size() == 1 && words[0] == "trace") {
        for (const char *state : {"off", "on"}) {
            if (startsWithIgnoringCase(state, c.word)) {
                fits.emplace_back(state);
            }
        }
    } else if (words.size() == 1 && std::any_of(std::begin(kPinCommands), std::end(kPinCommands),
                                                [&](const char *command) { return words[0] == command; })) {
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
    return std::make_unique<EditPrompt>(std::move(pin_names), out);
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
