// Numbers as modhost reads them, in its options and in scripts alike.
//
//   integer  [+|-] decimal digits, or [+|-] 0x hex digits; a leading 0 does not mean octal; the
//            value must fit in 32 bits (-2147483648 to 2147483647)
//   float    [+|-] digits [. digits] [e [+|-] digits] (also ".5" and "5."), or inf, infinity, nan
//            in any case; a finite literal that rounds to infinity or, being non-zero, to zero is
//            out of range rather than read as inf or 0
// Nothing else is a number: no spaces, no hex floats, no digit separators.
#ifndef MODHOST_NUMBERS_H
#define MODHOST_NUMBERS_H

#include <cstdint>
#include <string>
#include <string_view>

namespace modhost {

enum class NumberStatus {
    Ok,
    NotANumber, // the text has not the form of the number asked for
    OutOfRange  // it has, but its value does not fit
};

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other character.
int hexDigitValue(char c);

// Each leaves `value` as it was unless it answers Ok.
NumberStatus parseInt32(std::string_view text, int32_t &value);
// A value for a float pin: inf and nan are values a host can hold.
NumberStatus parseFloat(std::string_view text, float &value);

// What is wrong with `text` for a pin of that type, for a message: "'abc' is not a number",
// "'1e39' is out of the float range (magnitudes 1.4e-45 to 3.4028235e38)". Empty for Ok.
std::string int32Problem(std::string_view text, NumberStatus status);
std::string floatProblem(std::string_view text, NumberStatus status);

// Settings such as the sample rate or the block size, named by `name` ("--sample-rate"). Each
// answers "" and sets `value`, or a short message and leaves `value` as it was:
//   "--sample-rate takes a positive number up to 3.4028235e38, not 'nan'"
//   "--block-size takes a whole number from 1 to 2147483647, not '08x'"
std::string positiveFloatSetting(std::string_view name, std::string_view text, float &value);
std::string intSetting(std::string_view name, std::string_view text, int32_t low, int32_t high, int32_t &value);
//   "--timeout takes a number from 0 up to 3.4028235e38, not '-1'"
std::string nonNegativeFloatSetting(std::string_view name, std::string_view text, float &value);
//   "--seed takes a whole number from 0 to 18446744073709551615, not '-1'"
std::string seedSetting(std::string_view name, std::string_view text, uint64_t &value);

// A seed: decimal, or hexadecimal after 0x, from 0 to 2^64 - 1; a leading 0 does not make it
// octal. Answers false for anything else and leaves `seed` as it was.
bool parseSeed(std::string_view text, uint64_t &seed);

} // namespace modhost

#endif
