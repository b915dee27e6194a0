// Fuzz target: modhost's script reader, from bytes to values, without a module.
//
// Input: the first byte sets how the reader is fed (how many bytes the stream hands over at a time)
// and the line limit (1 GiB, or a few bytes so that the limit is reached); the rest is the script.
// The lines StreamLineSource answers are compared with the lines the README describes; each line
// is split into words, each quoted word read as a text and every other word as an integer and a
// float, each result held against the rules of ScriptSyntax.h and Numbers.h. Round trips that must
// hold for any bytes: a text written as a literal (with any mix of escapes) reads back as itself,
// also the literal the trace shows (quoteText); the text of any float and of any integer reads
// back as the same value. Every message shown to a person must be printable UTF-8 with no control
// character, whatever bytes it quotes.
#include "Numbers.h"
#include "ScriptSyntax.h"
#include "StreamLineSource.h"
#include "TraceFormat.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace {

using modhost::NumberStatus;

// A stream that hands over its bytes `chunk` at a time, as a pipe does.
class ChunkedBuffer : public std::streambuf {
  public:
    ChunkedBuffer(std::string_view bytes, std::size_t chunk) : m_bytes(bytes), m_chunk(chunk) {}

  protected:
    int_type underflow() override {
        if (m_at >= m_bytes.size()) {
            return traits_type::eof();
        }
        const std::size_t n = std::min(m_chunk, m_bytes.size() - m_at);
        char *begin = const_cast<char *>(m_bytes.data() + m_at);
        setg(begin, begin, begin + n);
        m_at += n;
        return traits_type::to_int_type(*begin);
    }

  private:
    std::string_view m_bytes;
    std::size_t m_chunk;
    std::size_t m_at = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Printable UTF-8: valid characters only (no overlong form, surrogate or code point past U+10FFFF),
// none of them a C0 or C1 control or DEL.
bool printable(std::string_view text) {
    std::size_t k = 0;
    while (k < text.size()) {
        const auto lead = static_cast<unsigned char>(text[k]);
        uint32_t point = 0;
        std::size_t n = 0;
        if (lead < 0x80) {
            point = lead;
            n = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            point = lead & 0x1Fu;
            n = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            point = lead & 0x0Fu;
            n = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            point = lead & 0x07u;
            n = 4;
        } else {
            return false;
        }
        if (k + n > text.size()) {
            return false;
        }
        for (std::size_t m = 1; m < n; ++m) {
            const auto b = static_cast<unsigned char>(text[k + m]);
            if ((b & 0xC0) != 0x80) {
                return false;
            }
            point = point << 6 | (b & 0x3Fu);
        }
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kLeast[n] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        if (point < 0x20 || point == 0x7F || (point >= 0x80 && point <= 0x9F)) {
            return false;
        }
        k += n;
    }
    return true;
}

// The lines of `bytes` as the README says modhost reads them: a line ends at '\n' and a '\r'
// before it is dropped; a UTF-8 byte-order mark starting the first line is skipped; the last line
// needs no '\n'. A line longer than `limit` (counted before the mark is skipped) is an error that
// ends the reading.
struct ExpectedLines {
    std::vector<std::string> lines;
    bool error = false;
};

ExpectedLines expectedLines(std::string_view bytes, std::size_t limit) {
    ExpectedLines out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t newline = bytes.find('\n', at);
        const bool terminated = newline != std::string_view::npos;
        std::string line(bytes.substr(at, terminated ? newline - at : std::string_view::npos));
        at = terminated ? newline + 1 : bytes.size();
        if (terminated && !line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() > limit) {
            out.error = true;
            return out;
        }
        if (out.lines.empty() && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3);
        }
        out.lines.push_back(std::move(line));
    }
    return out;
}

void checkMessage(const std::string &message) {
    FUZZ_CHECK(!message.empty(), "a failure says why");
    FUZZ_CHECK(printable(message), "a message shows no control byte and no byte that is not UTF-8");
}

// Escapes that parseQuoted reads: a backslash and a quote always, any other byte by `choice`
// as itself, a named escape where it has one, or \xHH in either case of hex digit.
std::string literalOf(std::string_view text, uint32_t choice) {
    static const char kHex[] = "0123456789abcdef0123456789ABCDEF";
    std::string out = "\"";
    for (char c : text) {
        choice = choice * 1103515245u + 12345u;
        const unsigned pick = (choice >> 16) % 4;
        const auto byte = static_cast<unsigned char>(c);
        const char *named = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : c == '\0' ? "\\0" : nullptr;
        if (c == '\\' || c == '"') {
            out += pick == 0 ? (c == '\\' ? "\\x5c" : "\\x22") : (c == '\\' ? "\\\\" : "\\\"");
        } else if (pick == 1 && named != nullptr) {
            out += named;
        } else if (pick >= 2) {
            const unsigned upper = pick == 3 ? 16 : 0;
            out += "\\x";
            out += kHex[(byte >> 4) + upper];
            out += kHex[(byte & 0xF) + upper];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

void checkWords(std::string_view line) {
    modhost::ScriptWords words;
    std::string problem;
    const bool ok = modhost::splitWords(line, words, problem);
    if (!ok) {
        FUZZ_CHECK(problem.rfind("unterminated text: ", 0) == 0, "only an unterminated text fails the split");
        checkMessage(problem);
        FUZZ_CHECK(line.find('"') != std::string_view::npos, "an unterminated text has a quote");
    }
    FUZZ_CHECK(words.count <= modhost::ScriptWords::kMost, "at most kMost words");
    std::size_t end = 0; // where the previous word ended, as an offset into the line
    for (std::size_t k = 0; k < words.count; ++k) {
        const std::string_view word = words.word[k];
        FUZZ_CHECK(!word.empty() && word.data() >= line.data() && word.data() + word.size() <= line.data() + line.size(),
                   "a word is a non-empty view into its line");
        const auto start = static_cast<std::size_t>(word.data() - line.data());
        FUZZ_CHECK(start >= end, "words come in order and do not overlap");
        for (std::size_t g = end; g < start; ++g) {
            FUZZ_CHECK(isBlank(line[g]), "only blanks lie between words");
        }
        if (word.front() == '"') {
            FUZZ_CHECK(word.size() >= 2 && word.back() == '"', "a quoted word keeps both quotes");
            std::size_t i = 1;
            while (i < word.size() - 1) {
                FUZZ_CHECK(word[i] != '"', "a quoted word ends at its first unescaped quote");
                i += word[i] == '\\' ? 2 : 1;
            }
            FUZZ_CHECK(i == word.size() - 1, "the closing quote is not escaped");
        } else {
            FUZZ_CHECK(word.front() != '#', "a word starting with # starts a comment instead");
            for (char c : word) {
                FUZZ_CHECK(!isBlank(c), "a word without quotes has no blank");
            }
        }
        end = start + word.size();
    }
    if (ok && words.count < modhost::ScriptWords::kMost) {
        std::size_t g = end;
        while (g < line.size() && isBlank(line[g])) {
            ++g;
        }
        FUZZ_CHECK(g == line.size() || line[g] == '#', "past the last word only blanks, then the end or a comment");
    }
}

// Integers as Numbers.h describes them: [+|-] decimal digits or [+|-] 0x hex digits, in 32 bits.
NumberStatus referenceInt(std::string_view text, int64_t &value) {
    std::size_t k = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        k = 1;
    }
    const bool hex = text.size() > k + 1 && text[k] == '0' && (text[k + 1] == 'x' || text[k + 1] == 'X');
    k += hex ? 2 : 0;
    if (k == text.size()) {
        return NumberStatus::NotANumber;
    }
    int64_t magnitude = 0;
    bool big = false;
    for (; k < text.size(); ++k) {
        const char c = text[k];
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return NumberStatus::NotANumber;
        }
        magnitude = magnitude * (hex ? 16 : 10) + digit;
        big = big || magnitude > (int64_t{1} << 32);
        magnitude = big ? 0 : magnitude;
    }
    value = negative ? -magnitude : magnitude;
    if (big || value < INT32_MIN || value > INT32_MAX) {
        return NumberStatus::OutOfRange;
    }
    return NumberStatus::Ok;
}

bool decimalForm(std::string_view body, bool &non_zero) {
    std::size_t k = 0, digits = 0;
    non_zero = false;
    const auto digitsFrom = [&](std::size_t at, bool mantissa) {
        std::size_t n = 0;
        while (at + n < body.size() && body[at + n] >= '0' && body[at + n] <= '9') {
            non_zero = non_zero || (mantissa && body[at + n] != '0');
            ++n;
        }
        return n;
    };
    digits = digitsFrom(0, true);
    k = digits;
    if (k < body.size() && body[k] == '.') {
        const std::size_t fraction = digitsFrom(k + 1, true);
        digits += fraction;
        k += 1 + fraction;
    }
    if (digits == 0) {
        return false;
    }
    if (k < body.size() && (body[k] == 'e' || body[k] == 'E')) {
        ++k;
        if (k < body.size() && (body[k] == '+' || body[k] == '-')) {
            ++k;
        }
        const std::size_t exponent = digitsFrom(k, false);
        if (exponent == 0) {
            return false;
        }
        k += exponent;
    }
    return k == body.size();
}

bool sameIgnoringCase(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        const char c = a[k] >= 'A' && a[k] <= 'Z' ? static_cast<char>(a[k] - 'A' + 'a') : a[k];
        if (c != lower[k]) {
            return false;
        }
    }
    return true;
}

void checkNumbers(std::string_view word) {
    constexpr int32_t kUntouched = 0x5A5A5A5A;
    int32_t value = kUntouched;
    const NumberStatus status = modhost::parseInt32(word, value);
    int64_t expected = 0;
    FUZZ_CHECK(status == referenceInt(word, expected), "parseInt32 accepts exactly the documented integers");
    if (status == NumberStatus::Ok) {
        FUZZ_CHECK(value == expected, "parseInt32 reads the value written");
    } else {
        FUZZ_CHECK(value == kUntouched, "a failed parse leaves the value as it was");
        checkMessage(modhost::int32Problem(word, status));
    }

    float read = 1.25f;
    const NumberStatus float_status = modhost::parseFloat(word, read);
    std::string_view body = word;
    const bool negative = !body.empty() && body[0] == '-';
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        body.remove_prefix(1);
    }
    bool non_zero = false;
    if (sameIgnoringCase(body, "inf") || sameIgnoringCase(body, "infinity")) {
        FUZZ_CHECK(float_status == NumberStatus::Ok && std::isinf(read) && std::signbit(read) == negative,
                   "inf and infinity in any case");
    } else if (sameIgnoringCase(body, "nan")) {
        FUZZ_CHECK(float_status == NumberStatus::Ok && std::isnan(read) && std::signbit(read) == negative,
                   "nan in any case");
    } else if (!decimalForm(body, non_zero)) {
        FUZZ_CHECK(float_status == NumberStatus::NotANumber && fuzzing::bitsOfFloat(read) == fuzzing::bitsOfFloat(1.25f),
                   "nothing but a decimal or scientific literal is a float");
    } else {
        // strtof rounds the literal correctly; a literal that rounds to infinity, or being non-zero
        // to zero, is out of range.
        const std::string copy(body);
        errno = 0;
        const float magnitude = std::strtof(copy.c_str(), nullptr);
        if (std::isinf(magnitude) || (magnitude == 0.0f && non_zero)) {
            FUZZ_CHECK(float_status == NumberStatus::OutOfRange, "a literal past the float range is out of range");
        } else {
            FUZZ_CHECK(float_status == NumberStatus::Ok, "a literal in range is read");
            FUZZ_CHECK(fuzzing::bitsOfFloat(read) == fuzzing::bitsOfFloat(negative ? -magnitude : magnitude),
                       "parseFloat rounds as strtof does");
        }
    }
    if (float_status != NumberStatus::Ok) {
        checkMessage(modhost::floatProblem(word, float_status));
    }
}

void checkQuoted(std::string_view literal) {
    std::string text, problem;
    if (!modhost::parseQuoted(literal, text, problem)) {
        checkMessage(problem);
        return;
    }
    FUZZ_CHECK(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"', "a text is quoted");
    const std::string_view body = literal.substr(1, literal.size() - 2);
    FUZZ_CHECK(text.size() <= body.size(), "escapes never lengthen a text");
    if (body.find('\\') == std::string_view::npos) {
        FUZZ_CHECK(text == body, "a text without escapes is its bytes");
    }
}

// Round trips that hold for any bytes.
void checkRoundTrips(std::string_view bytes, uint32_t choice) {
    const std::string literal = literalOf(bytes, choice);
    std::string text, problem;
    FUZZ_CHECK(modhost::parseQuoted(literal, text, problem) && text == bytes,
               "a literal made of any bytes reads back as those bytes");
    modhost::ScriptWords words;
    const std::string line = "set \t" + literal + " # " + std::string(bytes);
    FUZZ_CHECK(modhost::splitWords(line, words, problem) && words.count == 2 && words.word[1] == literal,
               "a literal is one word, whatever bytes it holds");

    // The trace's and show's form of a text reads back as the text.
    const std::string shown = modhost::quoteText(bytes, std::string::npos);
    const std::string shown_literal = shown.substr(0, shown.rfind(" ("));
    FUZZ_CHECK(modhost::parseQuoted(shown_literal, text, problem) && text == bytes,
               "quoteText writes a literal that reads back as the text");
    FUZZ_CHECK(printable(shown), "quoteText shows no control byte");
    FUZZ_CHECK(printable(modhost::displayText(bytes, 60)) && printable(modhost::excerpt(bytes)),
               "displayText and excerpt show no control byte");

    uint32_t bits = 0;
    std::memcpy(&bits, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof bits));
    const float f = fuzzing::floatFromBits(bits);
    float back = 0.0f;
    const std::string f_text = modhost::floatText(f);
    FUZZ_CHECK(modhost::parseFloat(f_text, back) == NumberStatus::Ok, "the text of any float is a float");
    if (std::isnan(f)) {
        FUZZ_CHECK(std::isnan(back) && std::signbit(back) == std::signbit(f), "a NaN reads back as a NaN, its sign kept");
    } else {
        FUZZ_CHECK(fuzzing::bitsOfFloat(back) == bits, "the text of a float reads back as the same float");
    }
    const auto i = static_cast<int32_t>(bits);
    int32_t i_back = 0;
    FUZZ_CHECK(modhost::parseInt32(std::to_string(i), i_back) == NumberStatus::Ok && i_back == i,
               "the decimal text of any integer reads back as it");
    char hex[16];
    const uint32_t magnitude = i < 0 ? 0u - static_cast<uint32_t>(i) : static_cast<uint32_t>(i);
    std::snprintf(hex, sizeof hex, "%s0x%X", i < 0 ? "-" : "", static_cast<unsigned>(magnitude));
    FUZZ_CHECK(modhost::parseInt32(hex, i_back) == NumberStatus::Ok && i_back == i,
               "the hex text of any integer reads back as it");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t mode = data[0];
    static constexpr std::size_t kLimits[] = {modhost::StreamLineSource::kLineLimit, 1, 8, 64};
    const std::size_t chunk = 1 + (mode & 15);
    const std::size_t limit = kLimits[(mode >> 4) & 3];
    const std::string_view script(reinterpret_cast<const char *>(data + 1), size - 1);

    ChunkedBuffer buffer(script, (mode & 0x40) != 0 ? script.size() + 1 : chunk);
    std::istream stream(&buffer);
    modhost::StreamLineSource source(stream, limit);
    const ExpectedLines expected = expectedLines(script, limit);
    std::string line;
    std::size_t k = 0;
    modhost::LineSource::Status status;
    while ((status = source.next(line)) == modhost::LineSource::Status::Line) {
        FUZZ_CHECK(k < expected.lines.size() && line == expected.lines[k], "the lines the README describes");
        ++k;
    }
    FUZZ_CHECK(k == expected.lines.size(), "every line is read");
    if (expected.error) {
        FUZZ_CHECK(status == modhost::LineSource::Status::Error, "a line past the limit is an error");
        checkMessage(source.problem());
        FUZZ_CHECK(source.next(line) == modhost::LineSource::Status::Error, "the source stays failed");
    } else {
        FUZZ_CHECK(status == modhost::LineSource::Status::End, "the script ends where its bytes do");
    }

    for (std::size_t n = 0; n < expected.lines.size() && n < 64; ++n) {
        const std::string_view text = expected.lines[n];
        checkWords(text);
        modhost::ScriptWords words;
        std::string problem;
        if (modhost::splitWords(text, words, problem)) {
            for (std::size_t w = 0; w < words.count; ++w) {
                if (words.word[w].front() == '"') {
                    checkQuoted(words.word[w]);
                } else {
                    checkNumbers(words.word[w]);
                }
            }
        }
        checkQuoted(text);
        checkRoundTrips(text, static_cast<uint32_t>(n) * 2654435761u ^ mode);
    }
    return 0;
}
