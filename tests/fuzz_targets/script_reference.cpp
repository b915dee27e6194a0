/*
 * Works out, with plain loops and no call into modhost's reader, the answers a fuzz run can
 * compare with it; only the NumberStatus type is shared. Most functions judge or split raw text,
 * while literalOf goes the other way and builds source text from a value. They don't call one
 * another and keep no state between calls, so equal arguments give equal results.
 */
#include "script_reference.h"

namespace fuzzing {

using modhost::NumberStatus;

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
            // 0xC0 and 0xC1 reach the final else, since they could start only overlong forms.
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
        // Must precede the loop below, which reads up to text[k + n - 1].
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
        // Indexed by n, the sequence length. E0 80 80 decodes to 0 with n = 3, below 0x800, so it
        // is refused as overlong.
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

ExpectedLines expectedLines(std::string_view bytes, std::size_t limit) {
    ExpectedLines out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Empty input gives no lines, and "a\n" gives one, because the loop stops once `at`
        // reaches the end.
        const std::size_t newline = bytes.find('\n', at);
        const bool terminated = newline != std::string_view::npos;
        std::string line(bytes.substr(at, terminated ? newline - at : std::string_view::npos));
        at = terminated ? newline + 1 : bytes.size();
        // An unterminated last line keeps its '\r'.
        if (terminated && !line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Measured after the '\r' is dropped; lines read before the error stay in `out`.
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

std::string literalOf(std::string_view text, uint32_t choice) {
    static const char kHex[] = "0123456789abcdef0123456789ABCDEF";
    std::string out = "\"";
    for (char c : text) {
        // Unsigned wraparound is intended. The pick comes from bits 16 and 17 because the low bits
        // of such a generator repeat quickly.
        choice = choice * 1103515245u + 12345u;
        const unsigned pick = (choice >> 16) % 4;
        const auto byte = static_cast<unsigned char>(c);
        const char *named = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : c == '\0' ? "\\0" : nullptr;
        if (c == '\\' || c == '"') {
            out += pick == 0 ? (c == '\\' ? "\\x5c" : "\\x22") : (c == '\\' ? "\\\\" : "\\\"");
        } else if (pick == 1 && named != nullptr) {
            out += named;
        } else if (pick >= 2) {
            // The upper half of kHex starts at 16: for 0xAF, pick 2 gives "\xaf" and pick 3 gives
            // "\xAF".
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

// `value` is left untouched on NotANumber, but is written on OutOfRange.
NumberStatus referenceInt(std::string_view text, int64_t &value) {
    std::size_t k = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        k = 1;
    }
    // "0x" alone counts as hex, then fails below for want of digits.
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
        // Once set, `big` stays set and the magnitude restarts from 0, so the multiplication can't
        // overflow. Scanning goes on because a later bad character must still give NotANumber, as
        // in "99999999999z".
        big = big || magnitude > (int64_t{1} << 32);
        magnitude = big ? 0 : magnitude;
    }
    value = negative ? -magnitude : magnitude;
    if (big || value < INT32_MIN || value > INT32_MAX) {
        return NumberStatus::OutOfRange;
    }
    return NumberStatus::Ok;
}

// Accepts "1." and ".5" but not "." or "1e". `non_zero` may be set even when the result is false.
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
        // Exponent digits don't count towards `non_zero`, so "0e5" leaves it false.
        const std::size_t exponent = digitsFrom(k, false);
        if (exponent == 0) {
            return false;
        }
        k += exponent;
    }
    return k == body.size();
}

// Folds only ASCII letters of `a`; `lower` must already be in lower case, or its capitals never
// match.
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

} // namespace fuzzing
