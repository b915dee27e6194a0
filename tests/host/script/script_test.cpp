// The script reader: its numbers, its pin names, what it echoes of its input, and how scripts and
// interactive sources go on after a bad line. Sessions host the built zr_TextStash.sem, or a
// fixture module with integer pins and awkward names.
#include "instance/Session.h"
#include "library/ModuleLibrary.h"
#include "script/Script.h"
#include "script/ScriptSyntax.h"
#include "trace_text.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <sstream>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using modhost::LineSource;

// Lines as a test gives them, with the statuses a prompt or a failing file answers.
class ListedLines : public LineSource {
  public:
    struct Entry {
        Status status;
        std::string line;
    };
    ListedLines(std::vector<Entry> entries, bool interactive)
        : m_entries(std::move(entries)), m_interactive(interactive) {}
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
    explicit ScriptSession(const char *library_path = TEXTSTASH_SEM)
        : library(modhost::ModuleLibrary::open(library_path, trace)),
          session(*library, trace, modhost::SessionSettings{}), script(session, out, err, [](bool) {}) {
        session.start();
    }
    ~ScriptSession() { session.finish(); }
    int run(std::vector<ListedLines::Entry> entries, bool interactive = false) {
        ListedLines lines(std::move(entries), interactive);
        return script.run(lines, "test.modhost");
    }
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
        std::vector<std::string> lines;
        int status;
        const char *message; // in the error output, or "" for none
    };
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
    for (const Case &c : cases) {
        ScriptSession s;
        EXPECT_EQ(s.run(c.lines), c.status) << c.lines.back() << s.err.str();
        EXPECT_THAT(s.err.str(), HasSubstr(c.message)) << c.lines.back();
    }
    ScriptSession s;
    EXPECT_EQ(s.run({"set copy 0.5", "show 01", "show 0x3", "set COPY -0", "show COPY"}), 0);
    EXPECT_EQ(s.out.str(), "COPY = 0.5\nBUFFER = \"\" (0 bytes)\nCOPY = -0\n");
}

TEST(Script, ProcessRunsTheBlockCountWrittenInDecimal) {
    // Each idle block of the module is a process call and its one callback to the host.
    ScriptSession s;
    const std::size_t before = s.trace.count();
    ASSERT_EQ(s.run({"process 1"}), 0);
    const std::size_t one = s.trace.count() - before;
    ASSERT_GT(one, 0u);
    ASSERT_EQ(s.run({"process 010"}), 0);
    EXPECT_EQ(s.trace.count() - before, 11 * one);
}

TEST(Script, IntegerPinsAndNamesInAnyCaseWithTheFixtureModule) {
    struct Case {
        std::vector<std::string> lines;
        int status;
        const char *message;
    };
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
    EXPECT_THAT(out, HasSubstr("IO_TEXT = \"\\x1b[2J\" (4 bytes)"));
    EXPECT_THAT(err, HasSubstr(":8: expect failed: IO_TEXT: expected \"other\" (5 bytes), actual \"\\x1b[2J\""));
    EXPECT_THAT(err, HasSubstr(":9: error: bad value for COPY: '\\xc2\\x9b2J' is not a number"));
    EXPECT_THAT(err, HasSubstr(":10: error: bad value for COPY: '\\xff\\xfe' is not a number"));
}

TEST(Script, APinNameWithAControlSequenceIsShownEscaped) {
    ScriptSession s(TEXTSTASH_ODD_PINS);
    EXPECT_EQ(s.run({"set 4 \"x\"", "show", "set nope 1"}), 2);
    EXPECT_TRUE(printable(s.out.str())) << s.out.str();
    EXPECT_TRUE(printable(s.err.str())) << s.err.str();
    EXPECT_THAT(s.out.str(), HasSubstr("Esc\\x1b[2J = \"x\" (1 byte)"));
    EXPECT_THAT(s.err.str(), HasSubstr("(pins: Gain, GAIN, Count, Small, Esc\\x1b[2J, level)"));
}

TEST(Script, MessagesQuoteAShortExcerptOfALongLine) {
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
        EXPECT_LT(err.size(), 260u) << err.substr(0, 300);
        EXPECT_THAT(err, HasSubstr("test.modhost:1: error: "));
    }
    ScriptSession s;
    s.run({lines.back()});
    EXPECT_THAT(s.err.str(), HasSubstr("unknown pin '" + std::string(59, 'p') + "'..."));
}

TEST(Script, AScriptStopsAtItsFirstBadLineAndAPromptGoesOn) {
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
        ListedLines lines(entries, true);
        EXPECT_EQ(s.script.run(lines, "<stdin>"), 1); // the failed expect, not the bad line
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
        std::string text = "old", problem;
        EXPECT_EQ(modhost::parseQuoted(c.literal, text, problem), c.ok) << c.literal;
        EXPECT_EQ(c.ok ? text : problem, c.text) << c.literal;
        // `expect` compares the same literal as it reads it: equal to its text and to nothing else.
        modhost::QuotedComparison same, longer, shorter, changed;
        std::string compare_problem;
        EXPECT_EQ(modhost::compareQuoted(c.literal, c.ok ? c.text : "", same, compare_problem), c.ok) << c.literal;
        if (!c.ok) {
            EXPECT_EQ(compare_problem, c.text) << c.literal;
            continue;
        }
        EXPECT_TRUE(same.equal) << c.literal;
        EXPECT_EQ(same.length, c.text.size()) << c.literal;
        EXPECT_EQ(same.head, c.text) << c.literal;
        EXPECT_TRUE(modhost::compareQuoted(c.literal, c.text + "x", longer, compare_problem));
        EXPECT_FALSE(longer.equal) << c.literal;
        if (!c.text.empty()) {
            EXPECT_TRUE(modhost::compareQuoted(c.literal, c.text.substr(1), shorter, compare_problem));
            EXPECT_FALSE(shorter.equal) << c.literal;
            std::string other = c.text;
            other.back() = static_cast<char>(other.back() ^ 1);
            EXPECT_TRUE(modhost::compareQuoted(c.literal, other, changed, compare_problem));
            EXPECT_FALSE(changed.equal) << c.literal;
        }
    }
    // A long text keeps only its head for the message, and its whole length.
    modhost::QuotedComparison long_text;
    std::string problem;
    const std::string letters(5000, 'A');
    ASSERT_TRUE(modhost::compareQuoted("\"" + letters + "\"", letters, long_text, problem));
    EXPECT_TRUE(long_text.equal);
    EXPECT_EQ(long_text.length, 5000u);
    EXPECT_EQ(long_text.head.size(), modhost::QuotedComparison::kHeadLimit);
}

TEST(Script, WordsSplitAtBlanksAndTextsKeepTheirQuotes) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"   # only a comment", {}},
        {"  set  A\t B\r", {"set", "A", "B"}},
        {"set A \"x y\" # note", {"set", "A", "\"x y\""}},
        {"set A \"a # b\"", {"set", "A", "\"a # b\""}},
        {"set A \"q\\\"x\"", {"set", "A", "\"q\\\"x\""}}, // an escaped quote ends nothing
        {"a#b", {"a#b"}},
        // One word past the most any command takes (`at SAMPLE event`, eight): the rest is not split.
        {"a b c d e f g h i j k", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
    };
    for (const Case &c : cases) {
        modhost::ScriptWords w;
        std::string problem;
        ASSERT_TRUE(modhost::splitWords(c.line, w, problem)) << c.line;
        EXPECT_EQ(std::vector<std::string>(w.word, w.word + w.count), c.words) << c.line;
    }
    modhost::ScriptWords w;
    std::string problem;
    EXPECT_FALSE(modhost::splitWords("set A \"open \\\"", w, problem));
    EXPECT_EQ(problem, "unterminated text: \"open \\\"");
}

// The commands that drive the instances as a host may (dispatch, event, answer, rate, block,
// close, reopen), with a trace that keeps every call so a test can look back at them.
class HostSession {
  public:
    HostSession()
        : library(modhost::ModuleLibrary::open(TEXTSTASH_SEM, trace)),
          session(*library, trace, modhost::SessionSettings{}), script(session, out, err, [](bool) {}) {
        session.start();
        trace.clear();
    }
    ~HostSession() { session.finish(); }
    int run(const std::vector<std::string> &texts) {
        std::vector<ListedLines::Entry> entries;
        for (const std::string &t : texts) {
            entries.push_back(line(t));
        }
        ListedLines lines(std::move(entries), false);
        return script.run(lines, "host.modhost");
    }
    // The calls made since the session started, as trace_text writes them.
    std::vector<std::string> calls() const { return testing_support::calls(trace); }
    // The process and event calls, as "proc OFFSET+FRAMES" and "event TYPE@CLOCK".
    std::vector<std::string> blocks() const {
        std::vector<std::string> out;
        for (const modhost::CallRecord &r : trace.records()) {
            if (r.kind == modhost::CallKind::Process) {
                out.push_back("proc " + std::to_string(r.index) + "+" + std::to_string(r.value));
            } else if (r.kind == modhost::CallKind::Event) {
                out.push_back("event " + std::to_string(r.opcode) + "@" + std::to_string(r.pointer));
            }
        }
        return out;
    }

    modhost::CallTrace trace{modhost::CallTrace::Retention::KeepAll};
    std::unique_ptr<modhost::ModuleLibrary> library;
    modhost::Session session;
    std::ostringstream out, err;
    modhost::Script script;
};

TEST(HostCommands, RefuseWhatAHostNeverSendsAndCallsIntoAClosedInstance) {
    struct Case {
        std::vector<std::string> lines;
        const char *message;
    };
    const Case cases[] = {
        {{"dispatch audio 7"}, "audio-side opcode 7 is never sent to an audio-side instance"},
        {{"dispatch audio 10 0 0 0"}, "audio-side opcode 10 is never sent"},
        {{"dispatch audio 1"}, "DM_CLOSE ends the instance: use close audio"},
        {{"dispatch gui 1"}, "GDM_CLOSE ends the instance: use close gui"},
        {{"dispatch both 4"}, "usage: dispatch audio|gui OPCODE [INDEX [VALUE [OPTION]]]"},
        {{"dispatch audio 4 1 2 3 4"}, "usage: dispatch audio|gui OPCODE [INDEX [VALUE [OPTION]]]"},
        {{"dispatch audio 4x"}, "bad opcode: '4x' is not a 32-bit integer"},
        {{"dispatch gui 3 0 0 1e39"}, "bad option: '1e39' is out of the float range"},
        {{"event 0 21 0 0 0"}, "event type 21 runs the member operation its word names"},
        {{"event -1 2 0 0 0"}, "event takes a time of 0 or more samples after the clock, not '-1'"},
        {{"event 0 2 0 0"}, "usage: event TIME TYPE INT INT2 PTR"},
        {{"event 0 2 0 0 0 0"}, "usage: event TIME TYPE INT INT2 PTR"},
        {{"event 0 2 0 4294967296 0"}, "bad INT2: '4294967296' is out of the 32-bit integer range"},
        {{"answer AM_PIN_COUNT many"}, "bad pin count: 'many' is not a 32-bit integer"},
        {{"answer GAM_GET_PIN_TEXT maybe"}, "usage: answer AM_PIN_COUNT N | answer GAM_GET_PIN_TEXT"},
        {{"answer AM_SAMPLE_CLOCK 3"}, "usage: answer AM_PIN_COUNT N"},
        {{"rate 0"}, "rate takes a positive number up to 3.4028235e38, not '0'"},
        {{"rate nan"}, "rate takes a positive number"},
        {{"rate"}, "usage: rate HZ"},
        {{"block 0"}, "block takes a whole number from 1 to 2147483647, not '0'"},
        {{"block 0x10 1"}, "usage: block N"},
        {{"close"}, "usage: close audio|gui|both"},
        {{"close gui", "close gui"}, "host.modhost:2: error: the user-interface instance is closed already"},
        {{"close both", "close audio"}, "host.modhost:2: error: the audio-side instance is closed already"},
        {{"close both", "close both"}, "both instances are closed already"},
        {{"close both", "dispatch audio 4"}, "the audio-side instance is closed (reopen makes it again)"},
        {{"close audio", "event 0 2 0 0 0"}, "the audio-side instance is closed (reopen makes it again)"},
        {{"close gui", "dispatch gui 7 0 0 0"}, "the user-interface instance is closed (reopen makes it again)"},
        {{"reopen now"}, "usage: reopen"},
    };
    for (const Case &c : cases) {
        HostSession s;
        EXPECT_EQ(s.run(c.lines), 2) << c.lines.back();
        EXPECT_THAT(s.err.str(), HasSubstr(c.message)) << c.lines.back();
        // Nothing the host refuses reaches the module, and no fault is left behind.
        EXPECT_THAT(s.calls(), Not(::testing::Contains(::testing::StartsWith("dm 7"))));
        EXPECT_THAT(s.calls(), Not(::testing::Contains(::testing::StartsWith("dm 10"))));
        EXPECT_THAT(s.session.faults(), ::testing::IsEmpty()) << c.lines.back();
    }
}

TEST(HostCommands, DispatchSendsTheCallAsGivenAndShowsTheAnswer) {
    HostSession s;
    // The arguments left out at the end are 0.
    ASSERT_EQ(s.run({"dispatch audio 8 3 0 0", "dispatch audio 6 3 0 0", "dispatch audio 6 4 0 0", "dispatch gui 10",
                     "dispatch gui -5 2 9 -1.5", "dispatch gui 12 7", "dispatch gui 12 7 5"}),
              0)
        << s.err.str();
    // Opcode 6 gets a host record of its own to write the description into.
    EXPECT_THAT(s.calls(), ::testing::ElementsAre("dm 8 i=3", "dm 6 i=3 p", "dm 6 i=4 p", "gdm 10",
                                                  "gdm -5 i=2 v=9 o=-1.5", "gdm 12 i=7", "gdm 12 i=7 v=5"));
    // Pin 3 is described, pin 4 is not; the user-interface side answers opcode 10 with true.
    EXPECT_EQ(s.out.str(),
              "audio 8 => 0\naudio 6 => 1\naudio 6 => 0\ngui 10 => 1\ngui -5 => 0\ngui 12 => 0\ngui 12 => 0\n");
}

TEST(HostCommands, RateAndBlockReachTheModuleAndTheHostProcessesBlocksOfTheNewSize) {
    HostSession s;
    ASSERT_EQ(s.run({"rate 48000", "block 3", "process 2", "dispatch audio 3 0 5 0", "process 1"}), 0) << s.err.str();
    EXPECT_THAT(s.calls(), ::testing::IsSupersetOf({"dm 2 o=48000", "dm 3 v=3", "dm 3 v=5"}));
    EXPECT_THAT(s.blocks(), ::testing::ElementsAre("proc 0+3", "proc 0+3", "proc 0+5"));
    EXPECT_EQ(s.session.audio().sampleClock(), 11u);
    // Instances made later get the settings now in force.
    ASSERT_EQ(s.run({"reopen"}), 0) << s.err.str();
    EXPECT_EQ(s.session.settings().block_size, 5);
    EXPECT_EQ(s.session.settings().sample_rate, 48000.0f);
}

TEST(HostCommands, AnEventIsDeliveredWhenTheClockReachesItsTime) {
    HostSession s;
    ASSERT_EQ(
        s.run({"block 100", "process 1", "event 30 2 7 8 -1", "event 150 6 0 0 0", "event 0 3 0 0 0", "process 2"}), 0)
        << s.err.str();
    // The clock stood at 100: due at 130, 250 and 100, each splitting its block.
    EXPECT_THAT(s.blocks(), ::testing::ElementsAre("proc 0+100", "event 3@100", "proc 0+30", "event 2@130",
                                                   "proc 30+70", "proc 0+50", "event 6@250", "proc 50+50"));
    const auto event = std::find_if(s.trace.records().begin(), s.trace.records().end(),
                                    [](const auto &r) { return r.kind == modhost::CallKind::Event && r.opcode == 2; });
    ASSERT_NE(event, s.trace.records().end());
    EXPECT_EQ(event->index, 7);
    EXPECT_EQ(event->value, 8);
    EXPECT_TRUE(s.session.faults().empty());
}

TEST(HostCommands, CloseAndReopenMakeNewInstancesThatFindTheHeldValues) {
    HostSession s;
    ASSERT_EQ(s.run({"event 5000 2 0 0 0", "set IO_TEXT \"kept\"", "close audio"}), 0) << s.err.str();
    EXPECT_FALSE(s.session.audio().alive());
    EXPECT_TRUE(s.session.gui().alive());
    // With the user-interface side closed, the host still holds what it is given and tells nobody.
    ASSERT_EQ(s.run({"close gui", "set BUFFER \"held\"", "process 3"}), 0) << s.err.str();
    // The notice of IO_TEXT, the audio side closed, then the user-interface side (whose destructor
    // calls the host); nothing is told of BUFFER and nothing processed.
    EXPECT_THAT(s.calls(), ::testing::ElementsAre("gdm 7", "dm 1", "gdm 1", "cb 22"));
    s.trace.clear();
    ASSERT_EQ(s.run({"reopen", "expect IO_TEXT \"kept\"", "expect BUFFER \"held\"", "block 4096", "process 2"}), 0)
        << s.err.str();
    EXPECT_TRUE(s.session.audio().alive());
    EXPECT_TRUE(s.session.gui().alive());
    EXPECT_THAT(s.calls(), ::testing::IsSupersetOf({"export makeModule", "dm 0", "gdm 0"}));
    // The event was the closed instance's: it never reaches the new one.
    EXPECT_THAT(s.blocks(), ::testing::ElementsAre("proc 0+4096", "proc 0+4096"));
    EXPECT_TRUE(s.session.faults().empty());
}

TEST(HostCommands, CarelessAnswersTakeEffectWhereTheHostWouldGiveThem) {
    HostSession s;
    // A pin count applies when the instances are next made; the open one keeps its own.
    ASSERT_EQ(s.run({"answer AM_PIN_COUNT 100000"}), 0) << s.err.str();
    // By default the count of the audio side's pins: zr_TextStash's are all the user interface's.
    EXPECT_EQ(s.session.audio().pinCount(), 0);
    ASSERT_EQ(s.run({"reopen"}), 0) << s.err.str();
    EXPECT_EQ(s.session.audio().pinCount(), 100000);
    ASSERT_EQ(s.run({"answer AM_PIN_COUNT 0", "reopen"}), 0) << s.err.str();
    EXPECT_EQ(s.session.audio().pinCount(), 0);
    // A text read answered with nothing copies nothing; answered again, the copy goes through.
    ASSERT_EQ(s.run({"answer GAM_GET_PIN_TEXT none", "set IO_TEXT \"ab\"", "pulse COPY", "expect BUFFER \"\"",
                     "answer GAM_GET_PIN_TEXT held", "pulse COPY", "expect BUFFER \"ab\"",
                     "answer GAM_GET_PIN_TEXT changing", "pulse COPY"}),
              0)
        << s.err.str();
    EXPECT_THAT(s.session.gui().text(3), HasSubstr("ab"));
    EXPECT_TRUE(s.session.faults().empty());
}

} // namespace
