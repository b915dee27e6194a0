// ScriptSyntax: how one line of a modhost script reads: its words, and the quoted texts among them.
// Script runs the commands; this file only takes lines apart, in one pass over each and without
// copying what it does not need.
#ifndef MODHOST_SCRIPTSYNTAX_H
#define MODHOST_SCRIPTSYNTAX_H

#include <cstddef>
#include <string>
#include <string_view>

namespace modhost {

// A failure the script's author can act on; carries no position (the runner adds it).
struct ScriptProblem {
    std::string message;
};

// A line's words, as views into the line. A word that starts with a quote runs to its closing
// quote (a backslash hides the character after it) and keeps both quotes; its escapes are read
// only when the command takes a text.
struct ScriptWords {
    // One more than any command takes (`at SAMPLE event` takes eight): a line with this many is a
    // usage error whatever follows, so the rest is not split.
    static constexpr std::size_t kMost = 9;
    std::string_view word[kMost];
    std::size_t count = 0;
};

// Splits `line` at blanks (space, tab, '\r') up to a `#` outside a text. Answers false with
// `problem` ("unterminated text: "abc...") for a text without its closing quote.
bool splitWords(std::string_view line, ScriptWords &words, std::string &problem);

// Reads a quoted text with C escapes (\n \t \r \0 \\ \" \xHH) in one pass into `text`. Answers
// false for a bad literal, with `problem` saying why.
bool parseQuoted(std::string_view literal, std::string &text, std::string &problem);

} // namespace modhost

#endif
