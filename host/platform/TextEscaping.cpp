#include "platform/TextEscaping.h"

#include "platform/Utf8.h"

#include <algorithm>

namespace modhost {

namespace {

// Appends text's bytes from its start, escaped as the header says, up to the last whole character
// that fits in `limit` bytes; answers how many bytes it showed. `literal` also escapes '"' and
// '\\' (a quoted text reads back as the same bytes); `prefix` says that `text` is only the start
// of a longer text, so a character cut short at its end is left out rather than escaped.
std::size_t appendEscaped(std::string &out, std::string_view text, std::size_t limit, bool literal, bool prefix) {
    std::size_t k = 0;
    while (k < text.size()) {
        const auto c = static_cast<unsigned char>(text[k]);
        const Utf8Character character = utf8CharacterAt(text, k);
        const std::size_t n = character.length;
        if (character.cut && prefix) {
            break;
        }
        if (k + std::max<std::size_t>(n, 1) > limit) {
            break;
        }
        if (n == 0) {
            appendByteEscape(out, c);
            ++k;
            continue;
        }
        if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[k + 1]) < 0xA0) {
            appendByteEscape(out, c); // a C1 control
            appendByteEscape(out, static_cast<unsigned char>(text[k + 1]));
        } else if (n > 1) {
            out.append(text.data() + k, n);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (literal && (c == '"' || c == '\\')) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            appendByteEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
        k += n;
    }
    return k;
}

} // namespace

void appendByteEscape(std::string &out, unsigned char byte) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

std::string quoteText(std::string_view text, std::size_t limit, std::size_t length) {
    const std::size_t whole = length == std::string::npos ? text.size() : length;
    std::string out = "\"";
    const std::size_t shown = appendEscaped(out, text, limit, true, whole > text.size());
    out += shown < whole ? "\"..." : "\"";
    out += " (" + std::to_string(whole) + (whole == 1 ? " byte)" : " bytes)");
    return out;
}

std::string literalText(std::string_view text) {
    std::string out = "\"";
    appendEscaped(out, text, text.size(), true, false);
    return out + "\"";
}

std::string displayText(std::string_view text, std::size_t limit) {
    std::string out;
    if (appendEscaped(out, text, limit, false, false) < text.size()) {
        out += "...";
    }
    return out;
}

std::string excerpt(std::string_view text, std::size_t limit) {
    std::string out = "'";
    const std::size_t shown = appendEscaped(out, text, limit, false, false);
    out += shown < text.size() ? "'..." : "'";
    return out;
}

} // namespace modhost
