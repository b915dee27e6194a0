// The script reader: its numbers, its pin names, what it echoes of its input, and how scripts and
// interactive sources go on after a bad line. Sessions host the built zr_TextStash.sem, or a
// fixture module with integer pins and awkward names.
#include "ModhostCli.h"
#include "ModuleLibrary.h"
#include "Script.h"
#include "ScriptSyntax.h"
#include "Session.h"

#include <gmock/gmock.h>

#include <fstream>
#include <memory>
#include <sstream>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using modhost::LineSource;

// Lines as a test gives them, with the statuses a prompt or a failing file answers.
class ListedLines : public LineSource {
  public:
    // Entries are replayed in order. An entry with a Cancelled or Error status still carries a
    // line, left empty by the tests here, because next() copies the text whatever the status is.
    struct Entry {
        Status status;
        std::string line;
    };
    ListedLines(std::vector<Entry> entries, bool interactive)
        : m_entries(std::move(entries)), m_interactive(interactive) {}
    // Hands out the entries by position and answers End once they are used up. The End branch
    // leaves both m_next and the caller's line as they were, so asking again after the end gives
    // End again.
    Status next(std::string &line) override {
        if (m_next == m_entries.size()) {
            return Status::End;
        }
        const Entry &e = m_entries[m_next++];
        line = e.line;
        return e.status;
    }
    std::string problem() const override { return "the disk went away"; }
    bool interactive() const override { return m_interactive; }
    // Counts the entries handed out, cancelled and failing ones included, but not End answers. A
    // test reads it to prove that the reader stopped asking at a certain line.
    std::size_t asked() const { return m_next; }

  private:
    std::vector<Entry> m_entries;
    std::size_t m_next = 0;
    bool m_interactive;
};

ListedLines::Entry line(std::string text) { return {LineSource::Status::Line, std::move(text)}; }

// A hosted module and a Script over it, writing to strings.
class ScriptSession {
  public:
    // Members are built in the order they are declared, not in the order of this list: trace,
    // library, session, out, err, script. The session needs the opened library, and the script
    // needs the session and both streams, so moving a declaration can hand over an object that
    // does not exist yet.
    explicit ScriptSession(const char *library_path = TEXTSTASH_SEM)
        : library(modhost::ModuleLibrary::open(library_path, trace)),
          session(*library, trace, modhost::SessionSettings{}), script(session, out, err, [](bool) {}) {
        // The session is started here and finished in the destructor body, which runs before the
        // members are destroyed. Scripts in a test thus find a running module, and the library
        // outlives the session's finish.
        session.start();
    }
    ~ScriptSession() { session.finish(); }
    // Returns the script's own status: in the tests below 0 is a clean run, 1 a failed expect and
    // 2 a line or source that could stop a script. The name given here is the prefix the messages
    // carry, as in "test.modhost:2:".
    int run(std::vector<ListedLines::Entry> entries, bool interactive = false) {
        ListedLines lines(std::move(entries), interactive);
        return script.run(lines, "test.modhost");
    }
    // Wraps plain texts as Line entries and runs them as a script, not as a prompt, so a bad line
    // ends the run.
    int run(const std::vector<std::string> &texts) {
        std::vector<ListedLines::Entry> entries;
        for (const std::string &t : texts) {
            entries.push_back(line(t));
        }
        return run(std::move(entries));
    }

    modhost::CallTrace trace;
    std::unique_ptr<modhost::ModuleLibrary> library;
    modhost::Session session;
    std::ostringstream out, err;
    modhost::Script script;
};

// No byte below 0x20 but '\n', no DEL and no C1 control reaches the terminal.
bool printable(const std::string &shown) {
    for (std::size_t k = 0; k < shown.size(); ++k) {
        // Plain char may be signed, and then a byte such as 0xC2 would be negative: below 0x20 and
        // never equal to 0xC2. The cast makes both comparisons work on 0 to 255.
        const auto c = static_cast<unsigned char>(shown[k]);
        if ((c < 0x20 && c != '\n') || c == 0x7F ||
            (c == 0xC2 && k + 1 < shown.size() && (shown[k + 1] & 0xE0) == 0x80)) {
            return false;
        }
    }
    return true;
}

TEST(Script, NumbersAreDecimalInEveryCommand) {
    struct Case {
        // Only the last line of a case may fail, since the run stops at the first bad one and its
        // status is the one compared.
        std::vector<std::string> lines;
        int status;
        const char *message; // in the error output, or "" for none
    };
    // 4294967297 is 2^32 + 1 and would become 1 in 32 bits; 4294967296 would become 0, a count
    // that is allowed. 1e39 lies above the largest float, about 3.4e38, and 1e-50 below the
    // smallest positive one, about 1.4e-45, so neither may turn silently into infinity or zero.
    // The NaN case passes although NaN never equals itself in C++, so expect has to treat that
    // pair specially.
    const Case cases[] = {
        {{"set copy 0.5", "show 01"}, 0, ""}, // pin 1, not an octal literal
        {{"show 08"}, 2, ""},                 // pin 8: there is none
        {{"show 0x3"}, 0, ""},
        {{"show 4294967297"}, 2, "unknown pin '4294967297'"}, // no wrap to pin 1
        {{"process 010"}, 0, ""},
        {{"process 1e3"}, 2, "process takes a block count of 0 or more, not '1e3'"},
        {{"process 4294967296"}, 2, "process takes a block count of 0 or more, not '4294967296'"},
        {{"set COPY 1.0000001", "expect COPY 1"}, 1, "expected 1, actual 1.0000001"},
        {{"set COPY 1.0000001", "expect COPY 1.0000001"}, 0, ""},
        {{"set COPY 1e39"}, 2, "'1e39' is out of the float range"},
        {{"set COPY 1e-50"}, 2, "'1e-50' is out of the float range"},
        {{"set COPY 0x10"}, 2, "'0x10' is not a number"},
        {{"set COPY -inf", "expect COPY -inf", "set COPY nan", "expect COPY NaN"}, 0, ""},
        {{"set COPY -0", "show COPY"}, 0, ""},
    };
    // A new session per case keeps a value set by one case out of the next. Where the message is
    // empty the status decides, as every string contains the empty one.
    for (const Case &c : cases) {
        ScriptSession s;
        EXPECT_EQ(s.run(c.lines), c.status) << c.lines.back() << s.err.str();
        EXPECT_THAT(s.err.str(), HasSubstr(c.message)) << c.lines.back();
    }
    ScriptSession s;
    // Comparing the whole output pins down several things at once: 01 finds COPY and 0x3 finds
    // BUFFER by index, set prints nothing, and negative zero keeps its sign.
    EXPECT_EQ(s.run({"set copy 0.5", "show 01", "show 0x3", "set COPY -0", "show COPY"}), 0);
    EXPECT_EQ(s.out.str(), "COPY = 0.5\nBUFFER = \"\" (0 bytes)\nCOPY = -0\n");
}

TEST(Script, ProcessRunsTheBlockCountWrittenInDecimal) {
    // Each idle block of the module is a process call and its one callback to the host.
    ScriptSession s;
    // Starting the session may already have recorded calls, so the counts are taken relative to
    // this point.
    const std::size_t before = s.trace.count();
    ASSERT_EQ(s.run({"process 1"}), 0);
    const std::size_t one = s.trace.count() - before;
    // Without this check a module that made no calls would pass the last comparison as 0 == 11 *
    // 0.
    ASSERT_GT(one, 0u);
    ASSERT_EQ(s.run({"process 010"}), 0);
    // The difference still includes the first run, so it is 1 + 10 = 11 blocks. Read as octal, 010
    // would be 8 and the total 9 blocks.
    EXPECT_EQ(s.trace.count() - before, 11 * one);
}

TEST(Script, IntegerPinsAndNamesInAnyCaseWithTheFixtureModule) {
    struct Case {
        std::vector<std::string> lines;
        int status;
        const char *message;
    };
    // 010 is decimal ten and equals 0xa. The limits are those of a signed 32-bit integer:
    // -0x80000000 is its minimum, 2147483648 is one past its maximum, and 0xffffffff is refused
    // rather than taken as -1. A pulse leaves Small at 0 although it held 7. Ignoring case, "gain"
    // fits two pins and neither exactly, so it is an error, while "LEVEL" fits just one.
    const Case cases[] = {
        {{"set count 010", "expect Count 10", "expect COUNT 0xa"}, 0, ""},
        {{"set Count -0x80000000", "expect Count -2147483648"}, 0, ""},
        {{"set Count 2147483648"}, 2, "bad value for Count: '2147483648' is out of the 32-bit integer range"},
        {{"set Count 0xffffffff"}, 2, "is out of the 32-bit integer range"},
        {{"set Count 1.5"}, 2, "bad value for Count: '1.5' is not a 32-bit integer"},
        {{"set Small 7", "expect small 7", "pulse SMALL", "expect Small 0"}, 0, ""},
        {{"set Gain 1", "set GAIN 2", "expect Gain 1", "expect GAIN 2"}, 0, ""}, // exact names first
        {{"set gain 1"}, 2, "pin 'gain' could be any of Gain, GAIN; give its exact name or its index"},
        {{"set LEVEL 0.25", "expect level 0.25"}, 0, ""},
    };
    for (const Case &c : cases) {
        ScriptSession s(TEXTSTASH_ODD_PINS);
        EXPECT_EQ(s.run(c.lines), c.status) << c.lines.front() << s.err.str();
        EXPECT_THAT(s.err.str(), HasSubstr(c.message)) << c.lines.front();
    }
}

TEST(Script, NothingEchoedCarriesAControlByte) {
    const std::string esc = "\x1b[2J";
    // The position in this list is the line number in the messages checked below, so a line put in
    // the middle shifts them. The C1 entry is split into two literals because a hex escape takes
    // every hex digit that follows: "\x9b2J" would read the 2 as part of the byte.
    const std::vector<std::string> lines = {
        esc + "frob",                     // unknown command
        "set " + esc + " 1",              // unknown pin
        "set COPY 1" + esc,               // bad number
        "set IO_TEXT \"a\\" + esc + "\"", // unknown escape
        "set IO_TEXT \"open " + esc,      // unterminated text
        "set IO_TEXT \"" + esc + "\"",    // a good text, shown and expected below
        "show IO_TEXT",
        "expect IO_TEXT \"other\"",
        "set COPY \xc2\x9b"
        "2J",                // a C1 control in valid UTF-8
        "set COPY \xff\xfe", // no UTF-8
        "trace " + esc,
    };
    ScriptSession s;
    std::vector<ListedLines::Entry> entries;
    for (const std::string &l : lines) {
        entries.push_back(line(l));
    }
    EXPECT_EQ(s.run(std::move(entries), true), 1);
    const std::string err = s.err.str(), out = s.out.str();
    EXPECT_TRUE(printable(err)) << err;
    EXPECT_TRUE(printable(out)) << out;
    EXPECT_THAT(err, HasSubstr(":1: error: unknown command '\\x1b[2Jfrob'"));
    EXPECT_THAT(err, HasSubstr(":2: error: unknown pin '\\x1b[2J'"));
    EXPECT_THAT(err, HasSubstr(":3: error: bad value for COPY: '1\\x1b[2J' is not a number"));
    EXPECT_THAT(err, HasSubstr(":4: error: bad value for IO_TEXT: unknown escape: a backslash before \\x1b"));
    EXPECT_THAT(err, HasSubstr(":5: error: unterminated text: \"open \\x1b[2J"));
    // The byte count is that of the stored text, ESC and three characters, not that of its longer
    // escaped form.
    EXPECT_THAT(out, HasSubstr("IO_TEXT = \"\\x1b[2J\" (4 bytes)"));
    EXPECT_THAT(err, HasSubstr(":8: expect failed: IO_TEXT: expected \"other\" (5 bytes), actual \"\\x1b[2J\""));
    // Both bytes of the C1 control are escaped although they are valid UTF-8; the check after it
    // does the same for bytes that are not.
    EXPECT_THAT(err, HasSubstr(":9: error: bad value for COPY: '\\xc2\\x9b2J' is not a number"));
    EXPECT_THAT(err, HasSubstr(":10: error: bad value for COPY: '\\xff\\xfe' is not a number"));
}

TEST(Script, APinNameWithAControlSequenceIsShownEscaped) {
    ScriptSession s(TEXTSTASH_ODD_PINS);
    // Index 4 reaches the pin without typing its name. A show without a pin then lists the pins by
    // name, and the unknown pin brings up the list of names in the error text, so the awkward name
    // passes through both streams.
    EXPECT_EQ(s.run({"set 4 \"x\"", "show", "set nope 1"}), 2);
    EXPECT_TRUE(printable(s.out.str())) << s.out.str();
    EXPECT_TRUE(printable(s.err.str())) << s.err.str();
    EXPECT_THAT(s.out.str(), HasSubstr("Esc\\x1b[2J = \"x\" (1 byte)"));
    EXPECT_THAT(s.err.str(), HasSubstr("(pins: Gain, GAIN, Count, Small, Esc\\x1b[2J, level)"));
}

TEST(Script, MessagesQuoteAShortExcerptOfALongLine) {
    // One mebibyte of a single word, so a message that quoted its input whole would be far over
    // the limit checked below.
    const std::string huge(1 << 20, 'w');
    const std::vector<std::string> lines = {
        huge,                                              // unknown command
        "set " + huge + " 1",                              // unknown pin
        "set COPY " + huge,                                // bad number
        "set IO_TEXT \"" + huge,                           // unterminated text
        "process " + huge,                                 // bad count
        "set IO_TEXT " + huge,                             // unquoted text
        "set IO_TEXT \"" + huge + "\\q\"",                 // bad escape at the end
        "set " + std::string(59, 'p') + "\xc3\xa9" + " 1", // cut before a 2-byte character
    };
    for (const std::string &l : lines) {
        ScriptSession s;
        EXPECT_EQ(s.run({l}), 2);
        const std::string err = s.err.str();
        // The limit covers the whole message, with its prefix and wording, not just the excerpt.
        // The failure output is cut to 300 bytes for the same reason.
        EXPECT_LT(err.size(), 260u) << err.substr(0, 300);
        EXPECT_THAT(err, HasSubstr("test.modhost:1: error: "));
    }
    ScriptSession s;
    s.run({lines.back()});
    // The two-byte character sits at bytes 60 and 61 of the name. The excerpt ends before it
    // rather than showing half of it, and the dots after the closing quote tell that something was
    // left out.
    EXPECT_THAT(s.err.str(), HasSubstr("unknown pin '" + std::string(59, 'p') + "'..."));
}

TEST(Script, AScriptStopsAtItsFirstBadLineAndAPromptGoesOn) {
    // Both modes get the same entries, so the differences in status and output come from the
    // interactive flag alone.
    const std::vector<ListedLines::Entry> entries = {
        line("show COPY"),     line("frobnicate"), {LineSource::Status::Cancelled, ""},
        line("expect COPY 5"), line("show COPY"),  line("quit"),
        line("show BUFFER")};
    {
        ScriptSession s;
        EXPECT_EQ(s.run(entries, false), 2);
        EXPECT_EQ(s.err.str(), "test.modhost:2: error: unknown command 'frobnicate' (try: help)\n");
        EXPECT_EQ(s.out.str(), "COPY = 0\n");
    }
    {
        ScriptSession s;
        // The source is built here instead of through run(), which keeps its own, so that asked()
        // can be read afterwards.
        ListedLines lines(entries, true);
        EXPECT_EQ(s.script.run(lines, "<stdin>"), 1); // the failed expect, not the bad line
        // The six are show, frobnicate, the cancelled entry, expect, show and quit.
        EXPECT_EQ(lines.asked(), 6u);                 // nothing after quit
        // A cancelled line is no line: the expect is line 3.
        EXPECT_EQ(s.err.str(), "<stdin>:2: error: unknown command 'frobnicate' (try: help)\n"
                               "<stdin>:3: expect failed: COPY: expected 5, actual 0\n");
        EXPECT_THAT(s.out.str(), HasSubstr("module zr_TextStash is running"));
        EXPECT_THAT(s.out.str(), Not(HasSubstr("BUFFER")));
    }
    {
        ScriptSession s;
        EXPECT_EQ(s.run({line("show COPY"), line("nonsense"), line("exit")}, true), 0); // bad lines alone
    }
}

TEST(Script, ASourceThatCannotBeReadOnEndsTheSessionWithStatus2) {
    // Unlike a bad line, a read error ends a prompt as well as a script. It is reported under the
    // number of the line that could not be read, here 2 after one good line.
    for (bool interactive : {false, true}) {
        ScriptSession s;
        EXPECT_EQ(s.run({line("show COPY"), {LineSource::Status::Error, ""}, line("show BUFFER")}, interactive), 2);
        EXPECT_EQ(s.err.str(), "test.modhost:2: error: the disk went away\n");
        EXPECT_THAT(s.out.str(), Not(HasSubstr("BUFFER")));
    }
}

TEST(Script, QuotedTextsReadInOnePass) {
    struct Case {
        const char *literal;
        bool ok;
        std::string text; // or the problem
    };
    // Each literal is escaped twice, once for C++ and once for the reader: the fourth row is a
    // quoted backslash and quote. The expected text with a zero byte needs its length, 2, because
    // a string built from a plain pointer would end at that byte. The row with an accented letter
    // after a backslash checks that the message names the whole character, not its first byte.
    const Case cases[] = {
        {"\"\"", true, ""},
        {"\"plain\"", true, "plain"},
        {"\"a\\nb\\tc\\rd\"", true, "a\nb\tc\rd"},
        {"\"\\\\\\\"\"", true, "\\\""},
        {"\"\\x41\\x7a\\xFF\"", true, "Az\xff"},
        {"\"\\0x\"", true, std::string("\0x", 2)},
        {"\"caf\xc3\xa9\"", true, "caf\xc3\xa9"},
        {"\"\\x4\"", false, "\\x takes two hex digits"},
        {"\"\\xg0\"", false, "\\x takes two hex digits"},
        {"\"\\q\"", false, "unknown escape \\q"},
        {"\"\\\xc3\xa9\"", false, "unknown escape \\\xc3\xa9"},
        {"\"\\", false, "a text pin takes a quoted text, such as \"hello\""},
        {"plain", false, "a text pin takes a quoted text, such as \"hello\""},
    };
    for (const Case &c : cases) {
        // The old contents show whether parseQuoted replaces the text or adds to it; the empty
        // literal must leave "" behind.
        std::string text = "old", problem;
        EXPECT_EQ(modhost::parseQuoted(c.literal, text, problem), c.ok) << c.literal;
        EXPECT_EQ(c.ok ? text : problem, c.text) << c.literal;
    }
}

TEST(Script, WordsSplitAtBlanksAndTextsKeepTheirQuotes) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    // Quotes and backslashes stay in the word, in the form parseQuoted takes. A # opens a comment
    // only where a word could begin, so it is plain text inside quotes and in a#b. The carriage
    // return of a CRLF line counts as a blank.
    const Case cases[] = {
        {"", {}},
        {"   # only a comment", {}},
        {"  set  A\t B\r", {"set", "A", "B"}},
        {"set A \"x y\" # note", {"set", "A", "\"x y\""}},
        {"set A \"a # b\"", {"set", "A", "\"a # b\""}},
        {"set A \"q\\\"x\"", {"set", "A", "\"q\\\"x\""}}, // an escaped quote ends nothing
        {"a#b", {"a#b"}},
        // One word past the most any command takes (`event`, six): the rest is not split.
        {"a b c d e f g h i", {"a", "b", "c", "d", "e", "f", "g"}},
    };
    for (const Case &c : cases) {
        modhost::ScriptWords w;
        std::string problem;
        ASSERT_TRUE(modhost::splitWords(c.line, w, problem)) << c.line;
        EXPECT_EQ(std::vector<std::string>(w.word, w.word + w.count), c.words) << c.line;
    }
    modhost::ScriptWords w;
    std::string problem;
    // The last quote is escaped and so does not close the text, which makes the line unterminated.
    EXPECT_FALSE(modhost::splitWords("set A \"open \\\"", w, problem));
    EXPECT_EQ(problem, "unterminated text: \"open \\\"");
}

// Through the whole program: what SCRIPT may name, and a script as the bytes it holds.
struct Outcome {
    int status;
    std::string out, err;
};

// Runs the program's entry point inside the test process, with strings for its three streams. The
// given arguments follow "modhost run" and the module path.
Outcome modhostRun(std::vector<std::string> args, const std::string &input = "") {
    args.insert(args.begin(), {"modhost", "run", TEXTSTASH_SEM});
    // These pointers refer to the strings in args, so the insertion has to come first and args
    // must not change until the call has returned.
    std::vector<const char *> argv;
    for (const std::string &a : args) {
        argv.push_back(a.c_str());
    }
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = modhost::modhostMain(static_cast<int>(argv.size()), argv.data(), in, out, err, false);
    return {status, out.str(), err.str()};
}

std::string writeScript(const std::string &name, const std::string &bytes) {
    const std::string path = std::string(TEXTSTASH_TEST_OUTPUT) + "/" + name;
    // Binary mode keeps the bytes as given; text mode on Windows would turn each "\n" into "\r\n".
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(ScriptFile, ADirectoryIsNoScript) {
    // On Linux a directory can be opened for reading and fails only when it is read, so the
    // message has to come from more than a failed open.
    const Outcome r = modhostRun({TEXTSTASH_TEST_OUTPUT, "--quiet"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(std::string("cannot read script '") + TEXTSTASH_TEST_OUTPUT + "': it is a directory"));
    EXPECT_THAT(r.err, Not(HasSubstr("DM_OPEN")));
}

TEST(ScriptFile, ADashReadsStandardInput) {
    const Outcome r = modhostRun({"-", "--quiet"}, "set IO_TEXT \"piped\"\nshow IO_TEXT\nexpect COPY 3\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_THAT(r.out, HasSubstr("IO_TEXT = \"piped\" (5 bytes)"));
    EXPECT_THAT(r.err, HasSubstr("<stdin>:3: expect failed"));
}

TEST(ScriptFile, CrLfAndA1AByteReadAsOnLinux) {
    // Windows text mode takes the byte 0x1A as the end of a file, which would cut this script
    // short in its first line. The literal is split after it because the b that follows is a hex
    // digit and would join the escape.
    const std::string script = "set IO_TEXT \"a\x1a"
                               "b\"\r\n"
                               "expect IO_TEXT \"a\\x1ab\"\r\n"
                               "pulse COPY\r\n"
                               "expect BUFFER \"a\\x1ab\"\r\n"
                               "expect COPY 7\r\n"; // the last line ran: status 1
    const Outcome r = modhostRun({writeScript("crlf.modhost", script), "--quiet"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr("crlf.modhost:5: expect failed: COPY: expected 7, actual 0"));
}

} // namespace
