// Numbers as modhost reads them in options and scripts: one syntax everywhere, decimal unless 0x,
// and a value that does not fit is refused, never wrapped, rounded to infinity or to zero.
#include "script/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using modhost::NumberStatus;

// Copies the float's bytes through memcpy, which is the defined way to reach its bit pattern.
// Comparing patterns is stricter than ==, which holds 0.0f and -0.0f equal and never holds a NaN
// equal to itself.
uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The sign decides how far the digits may go: 2147483648 is refused, while -2147483648 is the
// lowest value and passes. Hex digits are a magnitude too, not a bit pattern, so 0xffffffff is
// 4294967295 and out of range instead of -1, and INT32_MIN in hex is written -0x80000000.
TEST(Numbers, IntegersAreDecimalOrHexAfter0xAndNeverWrap) {
    struct Case {
        const char *text;
        NumberStatus status;
        // Compared only when the status is Ok; the 0 in the failing rows is a filler.
        int32_t value;
    };
    // The whole text has to be a number: a leading or trailing space, a second sign or a stray
    // letter gives NotANumber, not the value of the part that could be read.
    const Case cases[] = {
        {"0", NumberStatus::Ok, 0},
        {"10", NumberStatus::Ok, 10},
        {"010", NumberStatus::Ok, 10}, // not octal
        {"08", NumberStatus::Ok, 8},
        {"-0", NumberStatus::Ok, 0},
        {"+7", NumberStatus::Ok, 7},
        {"-12", NumberStatus::Ok, -12},
        {"0x1f", NumberStatus::Ok, 31},
        {"0X1F", NumberStatus::Ok, 31},
        {"-0x10", NumberStatus::Ok, -16},
        {"0x0000000000000001", NumberStatus::Ok, 1},
        {"2147483647", NumberStatus::Ok, 2147483647},
        {"-2147483648", NumberStatus::Ok, INT32_MIN},
        {"0x7fffffff", NumberStatus::Ok, 2147483647},
        {"-0x80000000", NumberStatus::Ok, INT32_MIN},
        {"2147483648", NumberStatus::OutOfRange, 0},
        {"-2147483649", NumberStatus::OutOfRange, 0},
        {"0x80000000", NumberStatus::OutOfRange, 0},
        {"0xffffffff", NumberStatus::OutOfRange, 0},
        {"4294967296", NumberStatus::OutOfRange, 0},           // 0 when wrapped to 32 bits
        {"18446744073709551617", NumberStatus::OutOfRange, 0}, // 1 when wrapped to 64 bits
        {"99999999999999999999999999999999", NumberStatus::OutOfRange, 0},
        {"", NumberStatus::NotANumber, 0},
        {"-", NumberStatus::NotANumber, 0},
        {"+", NumberStatus::NotANumber, 0},
        {"0x", NumberStatus::NotANumber, 0},
        {"-0x", NumberStatus::NotANumber, 0},
        {"x10", NumberStatus::NotANumber, 0},
        {"1.5", NumberStatus::NotANumber, 0},
        {"1e3", NumberStatus::NotANumber, 0},
        {" 1", NumberStatus::NotANumber, 0},
        {"1 ", NumberStatus::NotANumber, 0},
        {"+-1", NumberStatus::NotANumber, 0},
        {"--1", NumberStatus::NotANumber, 0},
        {"0b101", NumberStatus::NotANumber, 0},
        {"0x1g", NumberStatus::NotANumber, 0},
        {"1_000", NumberStatus::NotANumber, 0},
        {"abc", NumberStatus::NotANumber, 0},
    };
    for (const Case &c : cases) {
        // No Ok row expects 12345, so a parser that reports Ok without writing is caught, and a
        // failed parse must leave this number standing.
        int32_t value = 12345;
        EXPECT_EQ(modhost::parseInt32(c.text, value), c.status) << c.text;
        EXPECT_EQ(value, c.status == NumberStatus::Ok ? c.value : 12345) << c.text;
    }
}

TEST(Numbers, FloatsAreDecimalOrScientificAndRefuseWhatRoundsAwayTheirValue) {
    // Infinity is a valid result only when the text spells it; a finite number too large for a
    // float, such as 1e39, gives OutOfRange.
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *text;
        NumberStatus status;
        float value;
    };
    const Case cases[] = {
        {"1", NumberStatus::Ok, 1.0f},
        {"1.5", NumberStatus::Ok, 1.5f},
        {".5", NumberStatus::Ok, 0.5f},
        {"5.", NumberStatus::Ok, 5.0f},
        {"+1", NumberStatus::Ok, 1.0f},
        {"-2e-3", NumberStatus::Ok, -2e-3f},
        {"1E3", NumberStatus::Ok, 1000.0f},
        {"1e+3", NumberStatus::Ok, 1000.0f},
        {"010", NumberStatus::Ok, 10.0f},
        {"1.0000001", NumberStatus::Ok, 1.0000001f},
        {"0e999", NumberStatus::Ok, 0.0f}, // zero stays zero whatever its exponent
        {"3.4028235e38", NumberStatus::Ok, std::numeric_limits<float>::max()},
        {"1.4e-45", NumberStatus::Ok, std::numeric_limits<float>::denorm_min()},
        {"inf", NumberStatus::Ok, inf},
        {"-INF", NumberStatus::Ok, -inf},
        {"Infinity", NumberStatus::Ok, inf},
        {"+inf", NumberStatus::Ok, inf},
        {"1e39", NumberStatus::OutOfRange, 0},
        {"-1e39", NumberStatus::OutOfRange, 0},
        {"3.4028236e38", NumberStatus::OutOfRange, 0}, // past the midpoint to the next power of two
        {"1e99999999999999999999", NumberStatus::OutOfRange, 0},
        {"1e-50", NumberStatus::OutOfRange, 0},
        {"7e-46", NumberStatus::OutOfRange, 0}, // under half the smallest float
        {"", NumberStatus::NotANumber, 0},
        {"abc", NumberStatus::NotANumber, 0},
        {".", NumberStatus::NotANumber, 0},
        {"-", NumberStatus::NotANumber, 0},
        {"e5", NumberStatus::NotANumber, 0},
        {"1e", NumberStatus::NotANumber, 0},
        {"1e+", NumberStatus::NotANumber, 0},
        {"1.2.3", NumberStatus::NotANumber, 0},
        {"1,5", NumberStatus::NotANumber, 0},
        {"1f", NumberStatus::NotANumber, 0},
        {" 1", NumberStatus::NotANumber, 0},
        {"1 ", NumberStatus::NotANumber, 0},
        {"+-1", NumberStatus::NotANumber, 0},
        {"0x10", NumberStatus::NotANumber, 0},
        {"0x1p3", NumberStatus::NotANumber, 0},
        {"nan(1)", NumberStatus::NotANumber, 0},
        {"infinit", NumberStatus::NotANumber, 0},
        {"inff", NumberStatus::NotANumber, 0},
    };
    for (const Case &c : cases) {
        // As with the integers, the start value is one that no Ok row expects, so both a missing
        // write and an unwanted one show.
        float value = 42.0f;
        EXPECT_EQ(modhost::parseFloat(c.text, value), c.status) << c.text;
        if (c.status == NumberStatus::Ok) {
            // Bits are compared so that the sign of a zero counts as well: 0e999 has to come back
            // as +0, and -0 would fail here.
            EXPECT_EQ(bitsOf(value), bitsOf(c.value)) << c.text;
        } else {
            EXPECT_EQ(value, 42.0f) << c.text;
        }
    }
}

// Neither property can be tested with ==, since NaN is unequal to everything and -0 equals 0. The
// table therefore holds two flags, which are checked with isnan and signbit.
TEST(Numbers, NanAndSignedZeroKeepTheirSign) {
    struct Case {
        const char *text;
        bool nan;
        bool negative;
    };
    const Case cases[] = {{"nan", true, false},  {"NaN", true, false}, {"-nan", true, true},
                          {"+nan", true, false}, {"-0", false, true},  {"-0.0e5", false, true}};
    for (const Case &c : cases) {
        // Every row has at least one flag true, and 1.0f is neither NaN nor negative, so a value
        // left unwritten fails whichever row it is in.
        float value = 1.0f;
        ASSERT_EQ(modhost::parseFloat(c.text, value), NumberStatus::Ok) << c.text;
        EXPECT_EQ(std::isnan(value), c.nan) << c.text;
        EXPECT_EQ(std::signbit(value), c.negative) << c.text;
    }
}

// The status passed in selects the wording, and the integer and float versions each name their own
// range.
TEST(Numbers, ProblemsQuoteTheTextShortAndSayWhatIsWrong) {
    EXPECT_EQ(modhost::floatProblem("abc", NumberStatus::NotANumber), "'abc' is not a number");
    EXPECT_EQ(modhost::floatProblem("1e39", NumberStatus::OutOfRange),
              "'1e39' is out of the float range (magnitudes 1.4e-45 to 3.4028235e38)");
    EXPECT_EQ(modhost::int32Problem("1.5", NumberStatus::NotANumber),
              "'1.5' is not a 32-bit integer (decimal, or hex after 0x)");
    EXPECT_EQ(modhost::int32Problem("4294967296", NumberStatus::OutOfRange),
              "'4294967296' is out of the 32-bit integer range (-2147483648 to 2147483647)");
    // An empty string means there is no problem, the same convention the setting functions below
    // use for an accepted value.
    EXPECT_EQ(modhost::floatProblem("1", NumberStatus::Ok), "");
    const std::string long_text(300, '9');
    // A run of 61 nines must not occur in the message, so at most 60 of the 300 digits are quoted
    // in a row.
    EXPECT_EQ(modhost::floatProblem(long_text, NumberStatus::OutOfRange).find(std::string(61, '9')), std::string::npos);
}

// The setting is stricter than parseFloat: inf, nan and -0 parse as Ok but are refused here,
// because the value must be finite and above zero. One message serves every kind of refusal,
// whether the text is no number, out of range or not positive.
TEST(Numbers, SettingsTakeOnlyFinitePositiveNumbersAndSaySoBriefly) {
    struct Case {
        const char *text;
        bool accepted;
        float value;
    };
    const Case cases[] = {
        {"44100", true, 44100.0f},
        {"0.5", true, 0.5f},
        {"4.41e4", true, 44100.0f},
        {"3.4028235e38", true, 3.4028235e38f},
        {"nan", false, 0},
        {"-nan", false, 0},
        {"inf", false, 0},
        {"-inf", false, 0},
        {"0", false, 0},
        {"-0", false, 0},
        {"-1", false, 0},
        {"1e39", false, 0},
        {"1e-50", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"0x10", false, 0},
    };
    for (const Case &c : cases) {
        float value = 7.0f;
        // The option's name is passed in only to open the message; the result is the empty string
        // when the value was taken.
        const std::string problem = modhost::positiveFloatSetting("--sample-rate", c.text, value);
        if (c.accepted) {
            EXPECT_EQ(problem, "") << c.text;
            EXPECT_EQ(value, c.value) << c.text;
        } else {
            EXPECT_EQ(problem,
                      std::string("--sample-rate takes a positive number up to 3.4028235e38, not '") + c.text + "'");
            EXPECT_EQ(value, 7.0f) << c.text;
        }
    }
    float value = 0;
    const std::string problem = modhost::positiveFloatSetting("--sample-rate", std::string(300, '9'), value);
    // The fixed words and quotes take 64 characters, which leaves at most 75 for the quoted text,
    // so the 300 digits must be shortened here too.
    EXPECT_LT(problem.size(), 140u) << problem;
}

// Both bounds are inclusive: 2147483647 is accepted and 0, one below the minimum, is not. A number
// that overflows 32 bits gets the same message as one that fits but lies outside the bounds.
TEST(Numbers, IntegerSettingsKeepToTheirRange) {
    struct Case {
        const char *text;
        bool accepted;
        int32_t value;
    };
    const Case cases[] = {
        {"1024", true, 1024}, {"08", true, 8},  {"0x100", true, 256},     {"2147483647", true, INT32_MAX},
        {"0", false, 0},      {"-1", false, 0}, {"2147483648", false, 0}, {"1.5", false, 0},
        {"1e3", false, 0},    {"", false, 0}};
    for (const Case &c : cases) {
        int32_t value = 7;
        // The bounds given here are also the ones the message quotes, so changing them changes the
        // text expected below.
        const std::string problem = modhost::intSetting("--block-size", c.text, 1, INT32_MAX, value);
        if (c.accepted) {
            EXPECT_EQ(problem, "") << c.text;
            EXPECT_EQ(value, c.value) << c.text;
        } else {
            EXPECT_EQ(problem,
                      std::string("--block-size takes a whole number from 1 to 2147483647, not '") + c.text + "'");
            EXPECT_EQ(value, 7) << c.text;
        }
    }
}

// Seeds take no sign at all, so +1 is refused here although parseInt32 accepts +7. The limit is
// 2^64 - 1: both 18446744073709551616 and 0x10000000000000000 are 2^64, one too many.
TEST(Numbers, SeedsAreWholeNumbersOfSixtyFourBits) {
    const std::pair<const char *, uint64_t> good[] = {
        {"0", 0}, {"012", 12}, {"18446744073709551615", UINT64_MAX}, {"0x1F", 31}, {"0xffffffffffffffff", UINT64_MAX}};
    for (const auto &[text, seed] : good) {
        uint64_t read = 7;
        EXPECT_TRUE(modhost::parseSeed(text, read)) << text;
        EXPECT_EQ(read, seed) << text;
    }
    for (const char *bad : {"", "-1", "+1", "18446744073709551616", "0x", "0x10000000000000000", "1e3", " 1", "12a"}) {
        // The same variable goes through parseSeed and then seedSetting, and has to be 7 after
        // each of them.
        uint64_t read = 7;
        EXPECT_FALSE(modhost::parseSeed(bad, read)) << bad;
        EXPECT_EQ(read, 7u) << bad;
        EXPECT_EQ(modhost::seedSetting("--seed", bad, read),
                  std::string("--seed takes a whole number from 0 to 18446744073709551615, not '") + bad + "'");
        EXPECT_EQ(read, 7u) << bad;
    }
}

// -0 is accepted because it is not less than zero; the comparison with 0.0f holds for either sign,
// so the sign of the stored zero is left open.
TEST(Numbers, NonNegativeSettingsTakeZeroButNothingInfiniteOrNegative) {
    const std::pair<const char *, float> good[] = {{"0", 0.0f}, {"-0", 0.0f}, {"30", 30.0f}, {"0.25", 0.25f}};
    for (const auto &[text, expected] : good) {
        float value = 7.0f;
        EXPECT_EQ(modhost::nonNegativeFloatSetting("--timeout", text, value), "") << text;
        EXPECT_EQ(value, expected) << text;
    }
    // -1e-45 is refused as negative: it rounds to the smallest float below zero, not to zero. With
    // 30s the trailing letter spoils the whole text, so no unit may follow the number.
    for (const char *bad : {"-1", "-1e-45", "inf", "nan", "-nan", "1e39", "", "0x10", "30s"}) {
        float value = 7.0f;
        EXPECT_EQ(modhost::nonNegativeFloatSetting("--timeout", bad, value),
                  std::string("--timeout takes a number from 0 up to 3.4028235e38, not '") + bad + "'");
        EXPECT_EQ(value, 7.0f) << bad;
    }
}

} // namespace
