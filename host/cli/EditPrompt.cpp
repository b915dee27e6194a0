// The prompt with line editing, history and completion, on libedit.
#include "cli/EditPrompt.h"

#include "cli/SigintCatcher.h"

#include <histedit.h>
#include <langinfo.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <ostream>

namespace modhost {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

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
                if (errno == EINTR && !SigintCatcher::caught()) {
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

} // namespace

std::unique_ptr<LineSource> makeEditPrompt(std::vector<std::string> pin_names, std::ostream &out) {
    return std::make_unique<EditPrompt>(std::move(pin_names), out);
}

} // namespace modhost
