// How a recorded call reads in the trace.
#include "TraceFormat.h"

#include "se_protocol.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Checks how recorded calls are written out, as exact strings: quoteText for a single text,
// formatLine for a trace line and formatJson for a JSON record. Each test builds its own input, so
// none depends on another.
TEST(TraceFormat, TextsAreQuotedEscapedAndShortenedWithTheirLength) {
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    };
    // The limit cuts what is shown, while the length in parentheses is that of the whole text.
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
    r.pin = "BUFFER";
    r.text = "stored";
    r.returned = true;
    // Each level of depth has to be visible; level 1 gives the two leading spaces expected below.
    r.depth = 1;
    EXPECT_EQ(modhost::formatLine(r), "  gui     -> host  GAM_GET_PIN_TEXT pin=3 BUFFER  => \"stored\" (6 bytes)");

    modhost::CallRecord d;
    d.side = modhost::Side::Audio;
    d.kind = modhost::CallKind::Dispatch;
    d.instance = "audio";
    d.opcode = 12;
    d.index = 2;
    d.value = -1;
    d.returned = true;
    EXPECT_EQ(modhost::formatLine(d), "host -> audio   opcode 12 index=2 value=-1  => 0");
    // Only this flag changes, so the different ending comes from it alone.
    d.returned = false;
    EXPECT_NE(modhost::formatLine(d).find("did not return"), std::string::npos);
}

TEST(TraceFormat, JsonSurvivesTextsThatAreNotUtf8) {
    modhost::CallRecord r;
    r.side = modhost::Side::Gui;
    r.kind = modhost::CallKind::Callback;
    r.instance = "gui";
    r.opcode = GAM_SET_PIN_TEXT;
    r.text = std::string("\xff\xfe ok", 5);
    r.returned = true;
    // The parser throws on ill-formed UTF-8, so getting past this line already shows that the
    // output is valid JSON.
    const auto j = nlohmann::json::parse(modhost::formatJson(r, 7));
    EXPECT_EQ(j["seq"], 7);
    EXPECT_EQ(j["name"], "GAM_SET_PIN_TEXT");
    EXPECT_EQ(j["text_length"], 5);
    EXPECT_EQ(j["pointer"], nullptr);
}

} // namespace
