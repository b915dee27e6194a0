/*
 * Takes a script line apart in two stages: splitWords finds where each word begins and ends, and
 * decodeQuoted later reads the escapes of a quoted one. The words are views, so the line must
 * outlive them unchanged. parseQuoted and compareQuoted share the decoder and differ in what they
 * do with its pieces: the first appends them to a string, the second checks them against a value
 * without building the whole text. Failure is answered as false with `problem` set.
 */
#include "script/ScriptSyntax.h"

#include "script/Numbers.h"
#include "trace/TraceFormat.h"

#include <algorithm>

namespace modhost {

namespace {

// What follows a backslash that starts no escape, for a message: its whole character, where that
// is printable as it is.
std::string escapeProblem(std::string_view rest) {
    std::size_t length = 1;
    // Grows to four bytes at most, the longest UTF-8 character, so that the message does not cut
    // one in two.
    while (length < 4 && characterBoundary(rest, length) == 0) {
        ++length;
    }
    const std::string_view character = rest.substr(0, length);
    const std::string shown = displayText(character);
    if (shown == character) {
        return "unknown escape \\" + shown;
    }
    return "unknown escape: a backslash before " + shown;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

} // namespace

bool splitWords(std::string_view line, ScriptWords &w, std::string &problem) {
    w.count = 0;
    std::size_t i = 0;
    while (w.count < ScriptWords::kMost) {
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
        if (i >= line.size() || line[i] == '#') {
            break;
        }
        const std::size_t start = i;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                // Stepping over two bytes keeps an escaped quote from closing the text; a
                // backslash at the line's end steps over one, so `i` never passes the end.
                i += line[i] == '\\' && i + 1 < line.size() ? 2 : 1;
            }
            if (i >= line.size()) {
                problem = "unterminated text: " + displayText(line.substr(start), kExcerptLimit);
                return false;
            }
            ++i;
        } else {
            // Inside a bare word `#` and quotes are ordinary: `a#b` is one word, while `"a"b`
            // splits into two, as a closing quote ends its word.
            while (i < line.size() && !isBlank(line[i])) {
                ++i;
            }
        }
        w.word[w.count++] = line.substr(start, i - start);
    }
    return true;
}

namespace {

// Reads a quoted text's escapes in one pass, handing each piece of the text to `piece` as it
// goes (runs without escapes in one piece), so that a caller need not hold the text.
template <class Piece> bool decodeQuoted(std::string_view literal, Piece &&piece, std::string &problem) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') {
        problem = "a text pin takes a quoted text, such as \"hello\"";
        return false;
    }
    const std::string_view body = literal.substr(1, literal.size() - 2);
    std::size_t i = 0;
    while (i < body.size()) {
        // The bytes up to the next backslash go over in one piece.
        const std::size_t escape = std::min(body.find('\\', i), body.size());
        if (escape > i) {
            piece(body.substr(i, escape - i));
        }
        i = escape;
        if (i == body.size()) {
            break;
        }
        if (i + 1 == body.size()) {
            problem = "a lone backslash ends the text";
            return false;
        }
        const char c = body[i + 1];
        i += 2;
        char byte = 0;
        switch (c) {
        case 'n': byte = '\n'; break;
        case 't': byte = '\t'; break;
        case 'r': byte = '\r'; break;
        case '0': byte = '\0'; break;
        case '\\': byte = '\\'; break;
        case '"': byte = '"'; break;
        case 'x': {
            // Exactly two digits are taken: \x414 gives 4 * 16 + 1 = 65, 'A', followed by a plain
            // '4'.
            const int high = i < body.size() ? hexDigitValue(body[i]) : -1;
            const int low = i + 1 < body.size() ? hexDigitValue(body[i + 1]) : -1;
            if (high < 0 || low < 0) {
                problem = "\\x takes two hex digits";
                return false;
            }
            byte = static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default: problem = escapeProblem(body.substr(i - 1)); return false;
        }
        // The view points at a local, so `piece` must use the byte before it returns.
        piece(std::string_view(&byte, 1));
    }
    return true;
}

} // namespace

bool parseQuoted(std::string_view literal, std::string &text, std::string &problem) {
    text.clear();
    if (literal.size() >= 2) {
        text.reserve(literal.size() - 2);
    }
    return decodeQuoted(
        literal, [&](std::string_view piece) { text.append(piece); }, problem);
}

bool compareQuoted(std::string_view literal, std::string_view value, QuotedComparison &result, std::string &problem) {
    result = QuotedComparison{};
    result.equal = true;
    const bool read = decodeQuoted(
        literal,
        [&](std::string_view piece) {
            if (result.head.size() < QuotedComparison::kHeadLimit) {
                result.head.append(piece.substr(0, QuotedComparison::kHeadLimit - result.head.size()));
            }
            // The length test comes first because compare throws when its start lies past the end
            // of `value`. With the literal "ab\n" against `ab`, the first piece matches and the
            // second fails at 2 + 1 > 2.
            result.equal = result.equal && result.length + piece.size() <= value.size() &&
                           value.compare(result.length, piece.size(), piece) == 0;
            result.length += piece.size();
        },
        problem);
    // A text that is only the start of `value` matches piece by piece, so the whole lengths must
    // agree too.
    result.equal = read && result.equal && result.length == value.size();
    return read;
}

} // namespace modhost
