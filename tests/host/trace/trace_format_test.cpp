// How a recorded call reads in the trace.
#include "trace/TraceFormat.h"

#include "se_protocol.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Checks the wording of recorded calls as exact strings. Some tests fill a CallRecord field by
// field or through record() and hand it to formatLine, formatJson or callName. The others call the
// text helpers underneath directly: quoteText, displayText, excerpt, characterBoundary and
// floatText. No state is shared between tests, so they can run in any order. The expected strings
// are literal, down to the padding and the double space before the arrow, so a change in wording
// has to be made here as well.
TEST(TraceFormat, TextsAreQuotedEscapedAndShortenedWithTheirLength) {
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    };
    // The number in parentheses is the length of the whole source text, not of what is shown: 12
    // for the text cut to 5. The dots stand outside the closing quote, so they cannot be taken for
    // part of the text. One byte takes the singular.
    const Case cases[] = {
        {"", 10, "\"\" (0 bytes)"},
        {"a", 10, "\"a\" (1 byte)"},
        {"say \"hi\"\n", 20, "\"say \\\"hi\\\"\\n\" (9 bytes)"},
        {std::string("\x01\x7f\\", 3), 10, "\"\\x01\\x7f\\\\\" (3 bytes)"},
        {"abcdefghijkl", 5, "\"abcde\"... (12 bytes)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(modhost::quoteText(c.text, c.limit), c.expected);
    }
}

TEST(TraceFormat, ALineNamesTheInstanceTheCallAndTheAnswer) {
    modhost::CallRecord r;
    r.side = modhost::Side::Gui;
    r.kind = modhost::CallKind::Callback;
    r.instance = "gui";
    r.opcode = GAM_GET_PIN_TEXT;
    r.index = 3;
    // With a pin name the number is labelled pin= and the name follows it; without one, as in the
    // second record below, the same field reads index=.
    r.pin = "BUFFER";
    // For this call the text is the answer, so it stands after the arrow in place of the numeric
    // result.
    r.text = "stored";
    r.returned = true;
    // Depth 1 indents the line by two spaces, which shows a call made inside another one.
    r.depth = 1;
    EXPECT_EQ(modhost::formatLine(r), "  gui     -> host  GAM_GET_PIN_TEXT pin=3 BUFFER  => \"stored\" (6 bytes)");

    modhost::CallRecord d;
    d.side = modhost::Side::Audio;
    d.kind = modhost::CallKind::Dispatch;
    d.instance = "audio";
    d.opcode = 12;
    d.index = 2;
    // A value is shown when it is not 0; the record above leaves it at its default and its line
    // has no value= part.
    d.value = -1;
    d.returned = true;
    EXPECT_EQ(modhost::formatLine(d), "host -> audio   opcode 12 index=2 value=-1  => 0");
    // The same record without an answer: the line has to say so instead of showing the default
    // result 0 as if it had been returned.
    d.returned = false;
    EXPECT_NE(modhost::formatLine(d).find("did not return"), std::string::npos);
}

// Builds the smallest record that formats as a finished call. The instance label follows the side,
// and returned is set so that the line ends in an answer. The other fields keep their defaults,
// which is why the tables below expect "=> 0" unless a test sets a result.
modhost::CallRecord record(modhost::Side side, modhost::CallKind kind, int32_t opcode) {
    modhost::CallRecord r;
    r.side = side;
    r.kind = kind;
    r.instance = side == modhost::Side::Audio ? "audio" : "gui";
    r.opcode = opcode;
    r.returned = true;
    return r;
}

TEST(TraceFormat, OpcodesAreNamedAsTheProtocolNamesThemAndNumberedWhereItGivesNoName) {
    using modhost::CallKind;
    using modhost::Side;
    struct Case {
        Side side;
        CallKind kind;
        int32_t opcode;
        const char *name;
    };
    // A name depends on side, direction and number together. Callback 4 is SendAt from the audio
    // side but has no name from the GUI side, and AM_ADD_EVENT, which is 19, falls back to its
    // number when the GUI makes the call. A lookup by number alone would fail these rows.
    const Case cases[] = {
        {Side::Audio, CallKind::Dispatch, DM_OPEN, "DM_OPEN"},
        {Side::Audio, CallKind::Dispatch, DM_CLOSE, "DM_CLOSE"},
        {Side::Audio, CallKind::Dispatch, DM_SET_SAMPLE_RATE, "DM_SET_SAMPLE_RATE"},
        {Side::Audio, CallKind::Dispatch, DM_SET_BLOCK_SIZE, "DM_SET_BLOCK_SIZE"},
        {Side::Audio, CallKind::Dispatch, DM_GET_PIN_PROPERTIES, "DM_GET_PIN_PROPERTIES"},
        {Side::Audio, CallKind::Dispatch, 8, "opcode 8"},
        {Side::Audio, CallKind::Dispatch, 12, "opcode 12"},
        {Side::Audio, CallKind::Dispatch, 13, "opcode 13"},
        {Side::Audio, CallKind::Callback, AM_SAMPLE_CLOCK, "AM_SAMPLE_CLOCK"},
        {Side::Audio, CallKind::Callback, AM_PIN_BUFFER, "AM_PIN_BUFFER"},
        {Side::Audio, CallKind::Callback, AM_BUFFER_CLOCK, "AM_BUFFER_CLOCK"},
        {Side::Audio, CallKind::Callback, AM_PIN_COUNT, "AM_PIN_COUNT"},
        {Side::Audio, CallKind::Callback, AM_ADD_EVENT, "AM_ADD_EVENT"},
        {Side::Audio, CallKind::Callback, AM_PROCESS_FUNCTION_CHANGED, "AM_PROCESS_FUNCTION_CHANGED"},
        {Side::Audio, CallKind::Callback, 10, "opcode 10"}, // the idle process function's call
        // The pin callbacks the protocol leaves unnamed, by the framework operations that make them.
        {Side::Audio, CallKind::Callback, 0, "Send"},
        {Side::Audio, CallKind::Callback, 1, "Query"},
        {Side::Audio, CallKind::Callback, 4, "SendAt"},
        {Side::Gui, CallKind::Callback, 4, "opcode 4"},
        {Side::Gui, CallKind::Dispatch, GDM_START, "GDM_START"},
        {Side::Gui, CallKind::Dispatch, GDM_CLOSE, "GDM_CLOSE"},
        {Side::Gui, CallKind::Dispatch, GDM_PIN_VALUE_CHANGED, "GDM_PIN_VALUE_CHANGED"},
        {Side::Gui, CallKind::Dispatch, 2, "opcode 2"},
        {Side::Gui, CallKind::Callback, GAM_SET_PIN_TEXT, "GAM_SET_PIN_TEXT"},
        {Side::Gui, CallKind::Callback, GAM_GET_PIN_TEXT, "GAM_GET_PIN_TEXT"},
        {Side::Gui, CallKind::Callback, GAM_GET_PIN_VALUE, "GAM_GET_PIN_VALUE"},
        {Side::Gui, CallKind::Callback, GAM_SET_PIN_VALUE, "GAM_SET_PIN_VALUE"},
        {Side::Gui, CallKind::Callback, GAM_GET_PIN_WIDE_TEXT, "GAM_GET_PIN_WIDE_TEXT"},
        {Side::Gui, CallKind::Callback, 22, "opcode 22"},           // named on the audio side only
        {Side::Gui, CallKind::Callback, AM_ADD_EVENT, "opcode 19"}, // an audio-side code
    };
    for (const Case &c : cases) {
        // The opcode is added to the message because the loop runs many rows through one
        // expectation.
        EXPECT_EQ(modhost::callName(record(c.side, c.kind, c.opcode)), c.name) << c.opcode;
    }
}

// An index of 0 may be a real argument or just the default of a call that takes none, and the
// record does not tell the two apart. The formatter therefore has to decide by opcode: GDM_START
// shows index=0, DM_OPEN shows nothing.
TEST(TraceFormat, OpcodesThatTakeAnIndexShowItAlsoWhenItIs0) {
    using modhost::CallKind;
    using modhost::Side;
    struct Case {
        Side side;
        CallKind kind;
        int32_t opcode;
        const char *line;
    };
    // The instance name is padded to eight columns in both directions, so that the opcodes of
    // audio and gui lines start in the same column.
    const Case cases[] = {
        {Side::Audio, CallKind::Dispatch, DM_GET_PIN_PROPERTIES, "host -> audio   DM_GET_PIN_PROPERTIES index=0  => 0"},
        {Side::Audio, CallKind::Dispatch, 8, "host -> audio   opcode 8 index=0  => 0"},
        {Side::Audio, CallKind::Dispatch, 12, "host -> audio   opcode 12 index=0  => 0"},
        {Side::Audio, CallKind::Dispatch, DM_OPEN, "host -> audio   DM_OPEN  => 0"},
        // Send and SendAt carry a stream status, shown by its name.
        {Side::Audio, CallKind::Callback, 0, "audio   -> host  Send index=0 status=static  => 0"},
        {Side::Audio, CallKind::Callback, 1, "audio   -> host  Query index=0  => 0"},
        {Side::Audio, CallKind::Callback, AM_BUFFER_CLOCK, "audio   -> host  AM_BUFFER_CLOCK index=0  => 0"},
        {Side::Audio, CallKind::Callback, AM_PIN_COUNT, "audio   -> host  AM_PIN_COUNT  => 0"},
        {Side::Audio, CallKind::Callback, 10, "audio   -> host  opcode 10  => 0"},
        {Side::Gui, CallKind::Dispatch, GDM_START, "host -> gui     GDM_START index=0  => 0"},
        {Side::Gui, CallKind::Dispatch, 6, "host -> gui     opcode 6 index=0  => 0"},
        {Side::Gui, CallKind::Dispatch, GDM_PIN_VALUE_CHANGED, "host -> gui     GDM_PIN_VALUE_CHANGED index=0  => 0"},
        {Side::Gui, CallKind::Dispatch, GDM_CLOSE, "host -> gui     GDM_CLOSE  => 0"},
        {Side::Gui, CallKind::Dispatch, 9, "host -> gui     opcode 9  => 0"},
        {Side::Gui, CallKind::Callback, GAM_GET_PIN_VALUE, "gui     -> host  GAM_GET_PIN_VALUE index=0  => 0"},
        {Side::Gui, CallKind::Callback, 8, "gui     -> host  opcode 8 index=0  => 0"},
        {Side::Gui, CallKind::Callback, 22, "gui     -> host  opcode 22  => 0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(modhost::formatLine(record(c.side, c.kind, c.opcode)), c.line);
    }
    // Any opcode shows an index that is not 0.
    modhost::CallRecord r = record(Side::Gui, CallKind::Callback, 22);
    // Opcode 22 hides an index of 0 in the table above, so it is the right one to show that other
    // values, negative ones included, are not dropped.
    r.index = -1;
    EXPECT_EQ(modhost::formatLine(r), "gui     -> host  opcode 22 index=-1  => 0");
}

TEST(TraceFormat, AnswersThatAreAddressesShowInHex) {
    modhost::CallRecord buffer = record(modhost::Side::Audio, modhost::CallKind::Callback, AM_PIN_BUFFER);
    buffer.index = 2;
    // Whether a result is an address is decided by the opcode, since the record holds it as a
    // plain number.
    buffer.result = 0x804b010;
    EXPECT_EQ(modhost::formatLine(buffer), "audio   -> host  AM_PIN_BUFFER index=2  => 0x804b010");
    modhost::CallRecord info = record(modhost::Side::Audio, modhost::CallKind::Dispatch, 13);
    info.result = 0x1000;
    EXPECT_EQ(modhost::formatLine(info), "host -> audio   opcode 13  => 0x1000");
    modhost::CallRecord clock = record(modhost::Side::Audio, modhost::CallKind::Callback, AM_SAMPLE_CLOCK);
    // This is the same number as 0x1000 above, yet it reads 4096 because a sample clock is a
    // count.
    clock.result = 4096;
    EXPECT_EQ(modhost::formatLine(clock), "audio   -> host  AM_SAMPLE_CLOCK  => 4096");
}

TEST(TraceFormat, JsonSurvivesTextsThatAreNotUtf8) {
    modhost::CallRecord r;
    r.side = modhost::Side::Gui;
    r.kind = modhost::CallKind::Callback;
    r.instance = "gui";
    r.opcode = GAM_SET_PIN_TEXT;
    // Neither 0xFF nor 0xFE can occur in UTF-8. The JSON library's parser throws on ill-formed
    // UTF-8, so the parse below succeeds only if formatJson has dealt with these bytes first.
    r.text = std::string("\xff\xfe ok", 5);
    r.returned = true;
    const auto j = nlohmann::json::parse(modhost::formatJson(r, 7));
    EXPECT_EQ(j["seq"], 7);
    EXPECT_EQ(j["name"], "GAM_SET_PIN_TEXT");
    // The length counts the 5 bytes of the recorded text, whatever the text field shows in their
    // place.
    EXPECT_EQ(j["text_length"], 5);
    // The key has to be present with a null value: looking up a missing key in a const JSON object
    // is not allowed and does not give null.
    EXPECT_EQ(j["pointer"], nullptr);
}

// No byte below 0x20 but the line ends, no DEL and no C1 control reaches the terminal.
bool printable(const std::string &shown) {
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const auto c = static_cast<unsigned char>(shown[k]);
        // C1 controls are U+0080 to U+009F, in UTF-8 the byte C2 followed by 80 to 9F, and the
        // mask E0 picks out just that range. C2 A0, the no-break space, therefore passes. The size
        // check comes before the read of the next byte. A newline counts as a control byte here,
        // so the text passed in must not carry its line end.
        if (c < 0x20 || c == 0x7F || (c == 0xC2 && k + 1 < shown.size() && (shown[k + 1] & 0xE0) == 0x80)) {
            return false;
        }
    }
    return true;
}

TEST(TraceFormat, QuotedTextsAreCutAtCharacterBoundariesAndEscapeWhatIsNotPrintableUtf8) {
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    };
    // The limit counts source bytes, not escaped characters: the four bytes F4 90 80 80 fit a
    // limit of 10 although they are shown as 16 characters. A cut inside a character moves back to
    // its start, so limit 2 leaves only the h of "h\xc3\xa9llo", while limit 3 has room for both
    // bytes of the second character. Bytes that form no valid character are escaped one by one.
    const Case cases[] = {
        {"h\xc3\xa9llo", 2, "\"h\"... (6 bytes)"}, // not inside the 2-byte \u00e9
        {"h\xc3\xa9llo", 3, "\"h\xc3\xa9\"... (6 bytes)"},
        {"\xe2\x82\xacuro", 2, "\"\"... (6 bytes)"},                   // 3-byte euro sign
        {"\xf0\x9f\x8e\xb5!", 4, "\"\xf0\x9f\x8e\xb5\"... (5 bytes)"}, // 4-byte character
        {"\x1b[2J", 10, "\"\\x1b[2J\" (4 bytes)"},                     // ESC clears no screen
        {"\xc2\x9b"
         "2J",
         10, "\"\\xc2\\x9b2J\" (4 bytes)"},                             // C1 CSI, valid UTF-8
        {"\xc2\xa0", 10, "\"\xc2\xa0\" (2 bytes)"},                     // no-break space shows
        {"a\xff", 10, "\"a\\xff\" (2 bytes)"},                          // not UTF-8 at all
        {"\xc0\xaf", 10, "\"\\xc0\\xaf\" (2 bytes)"},                   // overlong '/'
        {"\xed\xa0\x80", 10, "\"\\xed\\xa0\\x80\" (3 bytes)"},          // a surrogate
        {"\xf4\x90\x80\x80", 10, "\"\\xf4\\x90\\x80\\x80\" (4 bytes)"}, // past U+10FFFF
        {"ab\xe2\x82", 10, "\"ab\\xe2\\x82\" (4 bytes)"},               // cut short: bytes
        {"\x80z", 10, "\"\\x80z\" (2 bytes)"},                          // stray continuation
        {"a\\b\"c", 10, "\"a\\\\b\\\"c\" (5 bytes)"},
        {std::string("\0\t\r\x7f", 4), 10, "\"\\x00\\t\\r\\x7f\" (4 bytes)"},
    };
    for (const Case &c : cases) {
        const std::string shown = modhost::quoteText(c.text, c.limit);
        EXPECT_EQ(shown, c.expected) << c.text;
        // Checked apart from the exact text, so that a wrong expectation in the table cannot let a
        // control byte through.
        EXPECT_TRUE(printable(shown)) << shown;
    }
    // A record keeps the start of a long text; a character its end cuts is left out, not escaped.
    EXPECT_EQ(modhost::quoteText("ab\xe2\x82", 48, 5000), "\"ab\"... (5000 bytes)");
}

TEST(TraceFormat, NamesAndExcerptsShowTheirBytesButNoControlOnes) {
    struct Case {
        std::string text;
        std::string display, quoted;
    };
    // Unlike quoteText, these two leave backslashes as they are and give no byte count. They
    // differ from each other only in the single quotes that excerpt puts around the text.
    const Case cases[] = {
        {"IO_TEXT", "IO_TEXT", "'IO_TEXT'"},
        {"a\\b", "a\\b", "'a\\b'"}, // as typed: only what cannot be shown is escaped
        {"\x1b[2J", "\\x1b[2J", "'\\x1b[2J'"},
        {"tab\there\n", "tab\\there\\n", "'tab\\there\\n'"},
        {"caf\xc3\xa9", "caf\xc3\xa9", "'caf\xc3\xa9'"},
        {"\xfe", "\\xfe", "'\\xfe'"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(modhost::displayText(c.text), c.display);
        EXPECT_EQ(modhost::excerpt(c.text), c.quoted);
    }
    // As with quoteText, the dots follow the closing quote. The expected text is built from
    // kExcerptLimit, so this line follows a change of the constant, while the 59-byte case below
    // is tied to a limit of 60.
    EXPECT_EQ(modhost::excerpt(std::string(300, 'a')), "'" + std::string(modhost::kExcerptLimit, 'a') + "'...");
    // 59 bytes, then a 2-byte character that would end past the 60th
    EXPECT_EQ(modhost::excerpt(std::string(59, 'a') + "\xc3\xa9z"), "'" + std::string(59, 'a') + "'...");
    // Without quotes around it, a shortened name has its dots directly after the last character
    // shown.
    EXPECT_EQ(modhost::displayText("abcdef", 3), "abc...");
}

TEST(TraceFormat, ACutNeverEndsInsideACharacter) {
    // Characters of 1, 2, 3 and 4 bytes start at offsets 0, 1, 3 and 6. The invalid byte at offset
    // 10 counts as a unit of its own and brings the length to 11.
    const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\xff";
    // Entry n is the cut for limit n. Limits 4 and 5 fall inside the 3-byte character and go back
    // to 3; limits 7 to 9 go back to 6. Limit 12 is past the end and gives the length, 11.
    const size_t boundaries[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11, 11};
    for (size_t limit = 0; limit < sizeof boundaries / sizeof boundaries[0]; ++limit) {
        EXPECT_EQ(modhost::characterBoundary(text, limit), boundaries[limit]) << limit;
    }
}

TEST(TraceFormat, FloatsShowTheShortestTextThatReadsBackExactly) {
    struct Case {
        float value;
        const char *expected;
    };
    // The shortest form may differ from the stored value as long as it reads back to it: 1e-45 is
    // not the smallest denormal itself, about 1.4e-45, but it rounds to it. 1.0000001 needs all
    // its digits, since fewer would read back as 1.
    const Case cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.5f, "1.5"},
        {1.0000001f, "1.0000001"},
        {0.1f, "0.1"},
        {44100.0f, "44100"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {-std::numeric_limits<float>::quiet_NaN(), "-nan"},
    };
    for (const Case &c : cases) {
        // Texts are compared, not numbers: 0.0f equals -0.0f and a NaN equals nothing, so a
        // numeric comparison could not check the sign of zero or NaN.
        EXPECT_EQ(modhost::floatText(c.value), c.expected);
    }
}

TEST(TraceFormat, NamesNotesAndTextsOfATraceLineAreEscaped) {
    modhost::CallRecord r;
    r.side = modhost::Side::Gui;
    r.kind = modhost::CallKind::Callback;
    r.instance = "gui";
    r.opcode = GAM_SET_PIN_TEXT;
    r.index = 4;
    // Pin name, text and note each carry an escape sequence, because each reaches the line
    // separately and one left unescaped would be enough to act on the terminal.
    r.pin = "Esc\x1b[2J";
    r.text = "\x1b]0;title\x07";
    r.note = "note\x1b[31m";
    r.returned = true;
    const std::string line = modhost::formatLine(r);
    // This covers the whole line; the searches below then show that the control bytes were escaped
    // and not just dropped.
    EXPECT_TRUE(printable(line)) << line;
    EXPECT_NE(line.find("pin=4 Esc\\x1b[2J"), std::string::npos) << line;
    EXPECT_NE(line.find("\"\\x1b]0;title\\x07\""), std::string::npos) << line;
    EXPECT_NE(line.find("[note\\x1b[31m]"), std::string::npos) << line;
}

TEST(TraceFormat, JsonShortensTextsAtACharacterBoundary) {
    modhost::CallRecord r;
    r.side = modhost::Side::Gui;
    r.kind = modhost::CallKind::Callback;
    r.instance = "gui";
    r.opcode = GAM_SET_PIN_TEXT;
    std::string text;
    for (int k = 0; k < 300; ++k) {
        text += "\xc3\xa9"; // 2 bytes each; an odd cut would leave half of one
    }
    // The single leading byte makes each 2-byte character start at an odd offset. Without it, a
    // cut at 256 would fall between two characters and the test would prove nothing.
    r.text = "x" + text;
    r.returned = true;
    const auto j = nlohmann::json::parse(modhost::formatJson(r, 0));
    const std::string shown = j["text"];
    // 254 bytes are 127 whole characters, and the x before them makes 255.
    EXPECT_EQ(shown, "x" + text.substr(0, 254)); // 255 bytes: the 256th would split a character
    // The full length is kept: 1 + 300 * 2 = 601.
    EXPECT_EQ(j["text_length"], 601);
    EXPECT_EQ(j["text_shortened"], true);
}

} // namespace
