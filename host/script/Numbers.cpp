/*
 * Reads integers, floats and seeds out of text, and words the message for text it refuses. Each
 * parser examines the whole text, so trailing characters make it fail, and it assigns the caller's
 * variable only as its last step before success. The setting functions add a range check on top of
 * a parser and answer with a message, where an empty string means success. Nothing here keeps
 * state between calls.
 */
#include "script/Numbers.h"

#include "trace/TraceFormat.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace modhost {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        // Letters carry on from 9: 'c' gives 'c' - 'a' + 10 = 12.
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

namespace {

// A plain range test takes any char, negative ones included, which std::isdigit does not unless
// the value is converted first.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of digit `c` in base 10 or 16, or -1.
int digitValue(char c, int base) { return base == 16 ? hexDigitValue(c) : isDigit(c) ? c - '0' : -1; }

// Folds only `text`, and only ASCII letters: `lower` must already be in lower case, or it cannot
// match.
bool sameIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k] >= 'A' && text[k] <= 'Z' ? static_cast<char>(text[k] - 'A' + 'a') : text[k];
        if (c != lower[k]) {
            return false;
        }
    }
    return true;
}

// Answers the index of the first non-digit from `k` on, or the size of `text`. An answer equal to
// `k` means no digit stood there, which is how an empty exponent is noticed.
std::size_t skipDigits(std::string_view text, std::size_t k) {
    while (k < text.size() && isDigit(text[k])) {
        ++k;
    }
    return k;
}

// Whether `text` (without its sign) has the form of a finite float literal.
bool isDecimalLiteral(std::string_view text) {
    std::size_t k = skipDigits(text, 0);
    std::size_t digits = k;
    if (k < text.size() && text[k] == '.') {
        const std::size_t fraction = skipDigits(text, k + 1);
        // Digits on both sides of the point count together: ".5" has 0 + 1 and "5." has 1 + 0,
        // while "." has none and is refused below.
        digits += fraction - (k + 1);
        k = fraction;
    }
    if (digits == 0) {
        return false;
    }
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        ++k;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) {
            ++k;
        }
        const std::size_t exponent = skipDigits(text, k);
        // An exponent mark needs a digit after it, so "1e" and "1e+" are refused.
        if (exponent == k) {
            return false;
        }
        k = exponent;
    }
    return k == text.size();
}

// The rounded ends of what a finite, non-zero float can hold: the smallest subnormal and the
// largest value.
const char *kFloatRange = "magnitudes 1.4e-45 to 3.4028235e38";

} // namespace

NumberStatus parseInt32(std::string_view text, int32_t &value) {
    std::size_t k = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        k = 1;
    }
    int base = 10;
    if (text.size() > k + 1 && text[k] == '0' && (text[k + 1] == 'x' || text[k + 1] == 'X')) {
        base = 16;
        k += 2;
    }
    // Nothing follows the sign or the prefix: "", "-" and "0x" all end here.
    if (k == text.size()) {
        return NumberStatus::NotANumber;
    }
    // The magnitude is capped just past the largest that fits, so it cannot overflow.
    const uint64_t most = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    uint64_t magnitude = 0;
    for (; k < text.size(); ++k) {
        const int digit = digitValue(text[k], base);
        if (digit < 0) {
            return NumberStatus::NotANumber;
        }
        // Past the limit the digits are still checked but no longer added, so "99999999999x" is
        // NotANumber rather than OutOfRange.
        if (magnitude <= most) {
            magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        }
    }
    if (magnitude > most) {
        return NumberStatus::OutOfRange;
    }
    // The negation is done in 64 bits because the magnitude of -2147483648 is 2147483648, which an
    // int32_t cannot hold.
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
    return NumberStatus::Ok;
}

NumberStatus parseFloat(std::string_view text, float &value) {
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    // The words are matched before the literal check, which would refuse them for having no
    // digits.
    if (sameIgnoringCase(body, "inf") || sameIgnoringCase(body, "infinity")) {
        value = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        return NumberStatus::Ok;
    }
    if (sameIgnoringCase(body, "nan")) {
        value = negative ? -std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::quiet_NaN();
        return NumberStatus::Ok;
    }
    // from_chars takes a minus sign of its own, so without this check "--5" would be read as -5
    // once its first sign is removed.
    if (!isDecimalLiteral(body)) {
        return NumberStatus::NotANumber;
    }
    // from_chars reads the literal exactly as written (no locale) and answers result_out_of_range
    // where it would round to infinity, or a non-zero literal to zero.
    float magnitude = 0.0f;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), magnitude);
    if (error == std::errc::result_out_of_range) {
        return NumberStatus::OutOfRange;
    }
    if (error != std::errc() || end != body.data() + body.size()) {
        return NumberStatus::NotANumber;
    }
    value = negative ? -magnitude : magnitude;
    return NumberStatus::Ok;
}

std::string int32Problem(std::string_view text, NumberStatus status) {
    switch (status) {
    case NumberStatus::Ok: return {};
    case NumberStatus::NotANumber: return excerpt(text) + " is not a 32-bit integer (decimal, or hex after 0x)";
    case NumberStatus::OutOfRange:
        return excerpt(text) + " is out of the 32-bit integer range (-2147483648 to 2147483647)";
    }
    return {};
}

std::string floatProblem(std::string_view text, NumberStatus status) {
    switch (status) {
    case NumberStatus::Ok: return {};
    case NumberStatus::NotANumber: return excerpt(text) + " is not a number";
    case NumberStatus::OutOfRange: return excerpt(text) + " is out of the float range (" + kFloatRange + ")";
    }
    return {};
}

std::string positiveFloatSetting(std::string_view name, std::string_view text, float &value) {
    float read = 0.0f;
    // The comparisons also drop what parseFloat accepts but a setting cannot use: nan fails the
    // first and inf the second.
    if (parseFloat(text, read) == NumberStatus::Ok && read > 0.0f && read <= std::numeric_limits<float>::max()) {
        value = read;
        return {};
    }
    return std::string(name) + " takes a positive number up to 3.4028235e38, not " + excerpt(text);
}

// Both bounds are inclusive. Text that is no number and a number outside the bounds get the same
// message, since it states the whole rule.
std::string intSetting(std::string_view name, std::string_view text, int32_t low, int32_t high, int32_t &value) {
    int32_t read = 0;
    if (parseInt32(text, read) == NumberStatus::Ok && read >= low && read <= high) {
        value = read;
        return {};
    }
    return std::string(name) + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
           ", not " + excerpt(text);
}

std::string nonNegativeFloatSetting(std::string_view name, std::string_view text, float &value) {
    float read = 0.0f;
    // "-0" passes, because negative zero compares equal to 0.
    if (parseFloat(text, read) == NumberStatus::Ok && read >= 0.0f && read <= std::numeric_limits<float>::max()) {
        value = read;
        return {};
    }
    return std::string(name) + " takes a number from 0 up to 3.4028235e38, not " + excerpt(text);
}

std::string seedSetting(std::string_view name, std::string_view text, uint64_t &value) {
    if (parseSeed(text, value)) {
        return {};
    }
    return std::string(name) + " takes a whole number from 0 to 18446744073709551615, not " + excerpt(text);
}

// Takes no sign: a '+' or '-' fails as a digit. A bare "0x" is too short to count as hexadecimal,
// so its 'x' fails as a decimal digit.
bool parseSeed(std::string_view text, uint64_t &seed) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = hex ? text.substr(2) : text;
    const int base = hex ? 16 : 10;
    if (digits.empty()) {
        return false;
    }
    uint64_t value = 0;
    for (char c : digits) {
        const int digit = digitValue(c, base);
        // Tests for overflow before multiplying, as a wrapped value could not be told afterwards.
        // With value 1844674407370955161, the digit 5 still fits and gives 2^64 - 1, while for 6
        // the quotient drops to 1844674407370955160 and the seed is refused.
        if (digit < 0 || value > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
            return false;
        }
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    seed = value;
    return true;
}

} // namespace modhost
