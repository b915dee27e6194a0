// modhost's interactive prompt: what Tab completes, the plain reader, and, on a pseudo-terminal
// through prompt_driver, typing, recalling earlier lines, the history file and Ctrl-C.
#include "cli/Prompt.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#if !defined(_WIN32)
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

namespace {

using Status = modhost::LineSource::Status;

const std::vector<std::string> kPins = {"IO_TEXT", "COPY", "PASTE", "BUFFER"};

TEST(PromptCompletion, FirstWordIsACommandSecondAPinOrTraceState) {
    struct Case {
        const char *before_cursor;
        std::size_t word_start;
        const char *word;
        std::vector<std::string> choices;
    };
    const Case cases[] = {
        {"pro", 0, "process ", {}},
        {"  sh", 2, "show ", {}},
        {"ex", 0, "ex", {"exit", "expect"}},
        {"e", 0, "e", {"event", "exit", "expect"}},
        {"r", 0, "r", {"rate", "reopen"}},
        {"reo", 0, "reopen ", {}},
        {"s", 0, "s", {"set", "show"}},
        {"", 0, "", {"answer", "at",      "block", "close", "copies", "dispatch", "event", "exit", "expect", "help",
                     "judge",  "process", "pulse", "quit",  "rate",   "reopen",   "set",   "show", "trace",  "twin"}},
        {"at 30", 3, "30", {}}, // a sample: nothing to offer
        {"at 3000 ", 8, "", {"event", "pulse", "set"}},
        {"at +64 s", 7, "set ", {}},
        {"at 3000 pulse C", 14, "COPY ", {}},
        {"at 3000 set io", 12, "IO_TEXT ", {}},
        {"at 3000 show ", 13, "", {}}, // `at` runs no show
        {"close b", 6, "both ", {}},
        {"dispatch ", 9, "", {"audio", "gui"}},
        {"answer g", 7, "GAM_GET_PIN_TEXT ", {}},
        {"frob", 0, "frob", {}},
        {"Set", 0, "Set", {}}, // commands are lower case, and so is their completion
        {"set io", 4, "IO_TEXT ", {}},
        {"pulse C", 6, "COPY ", {}},
        {"expect\tbu", 7, "BUFFER ", {}},
        {"show ", 5, "", {"BUFFER", "COPY", "IO_TEXT", "PASTE"}},
        {"show P", 5, "PASTE ", {}},
        {"set IO_TEXT ", 12, "", {}}, // a value: nothing to offer
        {"set IO_TEXT \"Hel", 12, "\"Hel", {}},
        {"process 4", 8, "4", {}},
        {"trace o", 6, "o", {"off", "on"}},
        {"trace of", 6, "off ", {}},
        {"help s", 5, "s", {}},
        {"# set", 2, "set", {}}, // a comment
        {"#pro", 0, "#pro", {}},
    };
    for (const Case &c : cases) {
        const modhost::Completion r = modhost::completeWord(c.before_cursor, kPins);
        EXPECT_EQ(r.word_start, c.word_start) << c.before_cursor;
        EXPECT_EQ(r.word, c.word) << c.before_cursor;
        EXPECT_EQ(r.choices, c.choices) << c.before_cursor;
    }
}

TEST(PromptCompletion, PinPrefixesIgnoreCaseAndShareTheLongestCommonPart) {
    const std::vector<std::string> pins = {"Gain", "GAIN_DB", "gate", "Level"};
    struct Case {
        const char *before_cursor;
        const char *word;
        std::vector<std::string> choices;
    };
    const Case cases[] = {
        {"set l", "Level ", {}},
        {"set ga", "ga", {"GAIN_DB", "Gain", "gate"}}, // the three disagree on case right away
        {"set gai", "gai", {"GAIN_DB", "Gain"}},
        {"set GAIN", "GAIN", {"GAIN_DB", "Gain"}},
        {"set GAIN_", "GAIN_DB ", {}},
        {"set x", "x", {}},
    };
    for (const Case &c : cases) {
        const modhost::Completion r = modhost::completeWord(c.before_cursor, pins);
        EXPECT_EQ(r.word_start, 4u) << c.before_cursor;
        EXPECT_EQ(r.word, c.word) << c.before_cursor;
        EXPECT_EQ(r.choices, c.choices) << c.before_cursor;
    }
    const std::vector<std::string> shared = {"BUFFER_A", "BUFFER_B"};
    const modhost::Completion r = modhost::completeWord("show b", shared);
    EXPECT_EQ(r.word, "BUFFER_");
    EXPECT_EQ(r.choices, shared);
}

TEST(PlainPrompt, PromptsBeforeEveryLineAndEndsWithTheInput) {
    std::istringstream in("show\r\nprocess 2\n\nlast");
    std::ostringstream out;
    const std::unique_ptr<modhost::LineSource> prompt = modhost::makePlainPrompt(in, out);
    EXPECT_TRUE(prompt->interactive());
    std::vector<std::string> lines;
    std::string line;
    Status status;
    while ((status = prompt->next(line)) == Status::Line) {
        lines.push_back(line);
    }
    EXPECT_EQ(status, Status::End);
    EXPECT_EQ(lines, (std::vector<std::string>{"show", "process 2", "", "last"}));
    EXPECT_EQ(out.str(), "modhost> modhost> modhost> modhost> modhost> ");
}

#if !defined(_WIN32)

namespace fs = std::filesystem;

constexpr std::chrono::seconds kPatience{30}; // only so that a broken prompt cannot hang the test

// prompt_driver on a pseudo-terminal of its own, as the controlling terminal of its session, so
// that the byte 0x03 raises SIGINT in it as Ctrl-C at a terminal does.
class PtyDriver {
  public:
    // `locale`: LC_ALL for the driver (empty: none set, as the environment has it).
    PtyDriver(const std::vector<std::string> &args, const fs::path &home, const std::string &program = PROMPT_DRIVER,
              const std::string &locale = "") {
        std::vector<std::string> env;
        for (char **e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("TERM=", 0) != 0 && entry.rfind("EDITRC=", 0) != 0 &&
                (locale.empty() || entry.rfind("LC_ALL=", 0) != 0)) {
                env.push_back(entry);
            }
        }
        env.push_back("HOME=" + home.string());
        env.push_back("TERM=xterm");
        if (!locale.empty()) {
            env.push_back("LC_ALL=" + locale);
        }
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        // Everything the child needs is made before the fork: after it, only exec.
        std::vector<char *> argv_p, env_p;
        for (std::string &a : argv) {
            argv_p.push_back(a.data());
        }
        argv_p.push_back(nullptr);
        for (std::string &e : env) {
            env_p.push_back(e.data());
        }
        env_p.push_back(nullptr);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 100;
        m_pid = forkpty(&m_master, nullptr, nullptr, &size);
        if (m_pid == 0) {
            execve(argv_p[0], argv_p.data(), env_p.data());
            _exit(127);
        }
    }
    ~PtyDriver() {
        if (m_pid > 0 && m_status == kRunning) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0) {
            close(m_master);
        }
    }
    PtyDriver(const PtyDriver &) = delete;
    PtyDriver &operator=(const PtyDriver &) = delete;

    bool started() const { return m_pid > 0; }

    void send(const std::string &keys) {
        std::size_t sent = 0;
        while (sent < keys.size()) {
            const ssize_t n = write(m_master, keys.data() + sent, keys.size() - sent);
            if (n < 0 && errno != EINTR) {
                return;
            }
            sent += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }

    // Reads on until `text` appears after what an earlier waitFor matched; then goes past it.
    bool waitFor(const std::string &text) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (true) {
            const std::size_t found = m_output.find(text, m_seen);
            if (found != std::string::npos) {
                m_seen = found + text.size();
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline || !readSome(deadline)) {
                return false;
            }
        }
    }

    // Waits for a fresh prompt, types `keys` and waits for the driver to tell the line it got.
    bool typeLine(const std::string &keys, const std::string &expected) {
        return waitFor("modhost> ") && (send(keys), waitFor("got line [" + expected + "]\r\n"));
    }

    // Ctrl-D at a fresh prompt, then the driver's exit status (-1: it did not end).
    int end() {
        if (!waitFor("modhost> ")) {
            return -1;
        }
        send("\x04");
        return wait();
    }

    const std::string &output() const { return m_output; }

    // The driver's exit status once it has ended by itself (-1: it did not end in time).
    int wait() {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (readSome(deadline)) {
        }
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return -1;
            }
            usleep(10000);
        }
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
    }

  private:
    static constexpr int kRunning = -1000;

    // False once the driver has closed the terminal (it ended) or the deadline passed.
    bool readSome(std::chrono::steady_clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{m_master, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            return true;
        }
        if (ready <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = read(m_master, buffer, sizeof buffer);
        if (n <= 0) {
            return false; // EIO: the driver's side of the terminal is closed
        }
        m_output.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_master = -1;
    int m_status = kRunning;
    std::string m_output;
    std::size_t m_seen = 0;
};

// Each test gets a home folder of its own for the history file.
class PromptOnTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = std::string(TEXTSTASH_TEST_OUTPUT) + "/prompt-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        m_home = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
    }

    std::vector<std::string> driverArgs() const { return kPins; }
    fs::path historyFile() const { return m_home / ".modhost_history"; }

    fs::path m_home;
};

#define SKIP_WITHOUT_LINE_EDITING()                                                                                    \
    if (!modhost::promptEditsLines()) {                                                                                \
        GTEST_SKIP() << "this build's prompt has no line editing: libedit for this target is not installed";           \
    }

std::string fileText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(PromptOnTerminal, TypedLinesAndUpArrowRecallsEarlierOnes) {
    SKIP_WITHOUT_LINE_EDITING();
    PtyDriver d(driverArgs(), m_home);
    ASSERT_TRUE(d.started());
    EXPECT_TRUE(d.typeLine("set IO_TEXT \"a b\"\r", "set IO_TEXT \"a b\""));
    EXPECT_TRUE(d.typeLine("show\r", "show"));
    EXPECT_TRUE(d.typeLine("\x1b[A\x1b[A\r", "set IO_TEXT \"a b\""));
    // The history now holds set, show, set: Down goes forward again.
    EXPECT_TRUE(d.typeLine("\x1b[A\x1b[A\x1b[A\x1b[B\r", "show"));
    EXPECT_TRUE(d.typeLine("proc 3\x1b[D\x1b[Dess\r", "process 3")); // Left, then typing inserts
    EXPECT_EQ(d.end(), 0) << d.output();
}

TEST_F(PromptOnTerminal, TextsOutsideAsciiComeThroughAsTypedWhateverTheLocale) {
    SKIP_WITHOUT_LINE_EDITING();
    // Typed in UTF-8: two, three and four bytes a character, edited over with Left and Backspace.
    for (const char *locale : {"C", "C.UTF-8", ""}) {
        PtyDriver d(driverArgs(), m_home, PROMPT_DRIVER, locale);
        ASSERT_TRUE(d.started());
        EXPECT_TRUE(d.typeLine("set IO_TEXT \"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"\r",
                               "set IO_TEXT \"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""))
            << locale;
        EXPECT_TRUE(d.typeLine("x\xc3\xa9\xc3\xa9\x7f\x1b[Dy\r", "xy\xc3\xa9")) << locale;
        EXPECT_EQ(d.end(), 0) << locale << d.output();
    }
}

TEST_F(PromptOnTerminal, TabCompletesCommandsPinsAndTraceStates) {
    SKIP_WITHOUT_LINE_EDITING();
    PtyDriver d(driverArgs(), m_home);
    ASSERT_TRUE(d.started());
    struct Case {
        const char *keys;
        const char *line;
    };
    const Case cases[] = {
        {"pro\t4\r", "process 4"},
        {"set io\t\"x\"\r", "set IO_TEXT \"x\""},
        {"ex\tp\tCO\t0\r", "expect COPY 0"}, // "ex" no further: both exit and expect start so
        {"at 96 s\tIO\t\"y\"\r", "at 96 set IO_TEXT \"y\""},
        {"show b\t\r", "show BUFFER "},
        {"trace o\tf\t\r", "trace off "},
        {"  pu\tP\t\r", "  pulse PASTE "},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(d.typeLine(c.keys, c.line)) << c.keys;
    }
    // Tab where several words fit and share no more lists them under the line.
    ASSERT_TRUE(d.waitFor("modhost> "));
    d.send("s\t");
    EXPECT_TRUE(d.waitFor("set  show"));
    d.send("how\r");
    EXPECT_TRUE(d.waitFor("got line [show]\r\n"));
    EXPECT_EQ(d.end(), 0) << d.output();
}

TEST_F(PromptOnTerminal, CtrlCDropsTheHalfTypedLineAndThePromptGoesOn) {
    SKIP_WITHOUT_LINE_EDITING();
    PtyDriver d(driverArgs(), m_home);
    ASSERT_TRUE(d.started());
    EXPECT_TRUE(d.typeLine("process 1\r", "process 1"));
    ASSERT_TRUE(d.waitFor("modhost> "));
    d.send("set IO_TEXT \"half");
    ASSERT_TRUE(d.waitFor("set IO_TEXT \"half")); // the editor holds it
    d.send("\x03");
    EXPECT_TRUE(d.waitFor("got cancelled\r\n"));
    EXPECT_TRUE(d.typeLine("show\r", "show"));
    EXPECT_TRUE(d.typeLine("\x1b[A\x1b[A\r", "process 1")); // the dropped line is not in the history
    ASSERT_TRUE(d.waitFor("modhost> "));
    d.send("\x03"); // at an empty line too
    EXPECT_TRUE(d.waitFor("got cancelled\r\n"));
    EXPECT_TRUE(d.typeLine("help\r", "help"));
    // 0: the driver ended by Ctrl-D, not by SIGINT, and found the handler put back each time.
    EXPECT_EQ(d.end(), 0) << d.output();
}

// modhost itself at a terminal: Ctrl-C while a long command runs ends the session between two
// blocks and closes both instances, as quit would.
TEST_F(PromptOnTerminal, CtrlCDuringACommandEndsTheSessionAndClosesTheInstances) {
    const fs::path trace = m_home / "trace.jsonl";
    PtyDriver d({"run", TEXTSTASH_SEM, "--trace", trace.string()}, m_home, TEXTSTASH_MODHOST);
    ASSERT_TRUE(d.started());
    ASSERT_TRUE(d.waitFor("type 'trace on'"));
    ASSERT_TRUE(d.waitFor("modhost> "));
    d.send("process 2000000000\r"); // hours of blocks
    ASSERT_TRUE(d.waitFor("process 2000000000"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    d.send("\x03");
    EXPECT_EQ(d.wait(), 0) << d.output();
    const std::string calls = fileText(trace);
    EXPECT_NE(calls.find("\"GDM_CLOSE\""), std::string::npos);
    EXPECT_NE(calls.find("\"DM_CLOSE\""), std::string::npos);
}

TEST_F(PromptOnTerminal, HistoryIsKeptInTheHomeFolderForTheNextSession) {
    SKIP_WITHOUT_LINE_EDITING();
    {
        PtyDriver d(driverArgs(), m_home);
        ASSERT_TRUE(d.started());
        EXPECT_TRUE(d.typeLine("process 4\r", "process 4"));
        EXPECT_TRUE(d.typeLine("show COPY\r", "show COPY"));
        EXPECT_TRUE(d.typeLine("   \r", "   ")); // blank lines are not kept
        EXPECT_EQ(d.end(), 0) << d.output();
    }
    EXPECT_TRUE(fs::is_regular_file(historyFile()));
    PtyDriver d(driverArgs(), m_home);
    ASSERT_TRUE(d.started());
    EXPECT_TRUE(d.typeLine("\x1b[A\r", "show COPY"));
    EXPECT_TRUE(d.typeLine("\x1b[A\x1b[A\r", "process 4"));
    EXPECT_EQ(d.end(), 0) << d.output();
}

TEST_F(PromptOnTerminal, HistoryKeepsTheLastThousandLines) {
    SKIP_WITHOUT_LINE_EDITING();
    {
        std::ofstream file(historyFile(), std::ios::binary);
        file << "_HiStOrY_V2_\n";
        for (int k = 1; k <= 1500; ++k) {
            file << "show" << k << '\n';
        }
    }
    PtyDriver d(driverArgs(), m_home);
    ASSERT_TRUE(d.started());
    EXPECT_TRUE(d.typeLine("\x1b[A\r", "show1500"));
    EXPECT_TRUE(d.typeLine("help\r", "help"));
    EXPECT_EQ(d.end(), 0) << d.output();

    std::ifstream file(historyFile());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 1001u); // the header and 1000 lines
    EXPECT_EQ(lines[1], "show502");
    EXPECT_EQ(lines[999], "show1500");
    EXPECT_EQ(lines[1000], "help");
}

TEST_F(PromptOnTerminal, AHistoryFileItCannotUseDoesNotStopThePrompt) {
    SKIP_WITHOUT_LINE_EDITING();
    struct Case {
        const char *name;
        std::function<fs::path(const fs::path &)> prepare; // answers the HOME to use
        const char *note;
    };
    const Case cases[] = {
        {"HOME does not exist", [](const fs::path &home) { return home / "missing"; }, "cannot write the history file"},
        {"the history file is a folder",
         [](const fs::path &home) {
             fs::create_directory(home / ".modhost_history");
             return home;
         },
         "cannot read the history file"},
        {"the history file is not one of ours",
         [](const fs::path &home) {
             std::ofstream(home / ".modhost_history", std::ios::binary) << "someone else's notes\n";
             return home;
         },
         "cannot read the history file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path home = m_home / c.name;
        fs::create_directory(home);
        const fs::path use = c.prepare(home);
        PtyDriver d(driverArgs(), use);
        ASSERT_TRUE(d.started());
        EXPECT_TRUE(d.typeLine("process 2\r", "process 2"));
        EXPECT_TRUE(d.typeLine("show\r", "show"));
        EXPECT_TRUE(d.typeLine("\x1b[A\x1b[A\r", "process 2")); // history within the session still works
        EXPECT_EQ(d.end(), 0) << d.output();
        EXPECT_NE(d.output().find(c.note), std::string::npos) << d.output();
    }
    EXPECT_EQ(fileText(m_home / "the history file is not one of ours" / ".modhost_history"), "someone else's notes\n");
}

// The plain prompt (the fallback without libedit) on a terminal: the terminal driver edits and
// discards the line, the prompt must still survive Ctrl-C.
TEST_F(PromptOnTerminal, PlainPromptReadsLinesAndCtrlCCancels) {
    std::vector<std::string> args = {"--plain"};
    PtyDriver d(args, m_home);
    ASSERT_TRUE(d.started());
    EXPECT_TRUE(d.typeLine("show IO_TEXT\r", "show IO_TEXT"));
    ASSERT_TRUE(d.waitFor("modhost> "));
    d.send("set IO_TEXT \"half");
    ASSERT_TRUE(d.waitFor("set IO_TEXT \"half"));
    d.send("\x03");
    EXPECT_TRUE(d.waitFor("got cancelled\r\n"));
    EXPECT_TRUE(d.typeLine("process 2\r", "process 2"));
    EXPECT_EQ(d.end(), 0) << d.output();
    EXPECT_FALSE(fs::exists(historyFile()));
}

#endif

} // namespace
