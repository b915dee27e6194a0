// The arithmetic of bench's and response's figures on fixed inputs: the statistics of repetitions
// and the analysis of signals made here.
#include "commands/BenchStatistics.h"
#include "commands/ResponseAnalysis.h"

#include <gmock/gmock.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The figures of repetitions.

TEST(BenchStatistics, MedianQuartilesAndSpread) {
    const modhost::Spread s = modhost::spreadOf({5, 1, 4, 2, 3});
    EXPECT_DOUBLE_EQ(s.median, 3.0);
    EXPECT_DOUBLE_EQ(s.low_quartile, 2.0);
    EXPECT_DOUBLE_EQ(s.high_quartile, 4.0);
    EXPECT_DOUBLE_EQ(s.relative(), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(modhost::spreadOf({1, 2, 3, 4}).median, 2.5);
    EXPECT_DOUBLE_EQ(modhost::spreadOf({}).relative(), 0.0);
}

TEST(BenchStatistics, RatioOfPairsWithTheSignTestsInterval) {
    struct Case {
        std::vector<double> a, b;
        double ratio, low, high;
        std::size_t pairs;
    };
    std::vector<double> ones(100, 1.0), hundred, nine;
    for (int k = 1; k <= 100; ++k) {
        hundred.push_back(k);
    }
    for (int k = 9; k >= 1; --k) {
        nine.push_back(2.0 * k); // b over a of 2 is k
    }
    const Case cases[] = {
        // n = 100: ranks 40 and 61 (1-based) of the sorted ratios.
        {ones, hundred, 50.5, 40.0, 61.0, 100},
        // n = 9: j = floor(4.5 - 2.94) = 1, the extremes.
        {std::vector<double>(9, 2.0), nine, 5.0, 1.0, 9.0, 9},
        // Fewer than 6 pairs: the whole range; a pair whose a is 0 is left out.
        {{1, 2, 0, 4}, {4, 8, 5, 20}, 4.0, 4.0, 5.0, 3},
        {{}, {}, 0.0, 0.0, 0.0, 0},
    };
    for (const Case &c : cases) {
        const modhost::RatioInterval r = modhost::ratioOf(c.a, c.b);
        EXPECT_DOUBLE_EQ(r.ratio, c.ratio);
        EXPECT_DOUBLE_EQ(r.low, c.low);
        EXPECT_DOUBLE_EQ(r.high, c.high);
        EXPECT_EQ(r.pairs, c.pairs);
    }
}

// The analysis on signals made here.
TEST(ResponseAnalysis, FrequenciesLatencyAndAmplitudes) {
    const std::vector<double> f = modhost::responseFrequencies(48000.0);
    EXPECT_EQ(f.front(), 10.0);
    EXPECT_EQ(f[20], 100.0);
    EXPECT_EQ(f[40], 1000.0);
    EXPECT_LT(f.back(), 0.475 * 48000.0);
    EXPECT_EQ(modhost::latencyOf({0, 0, 0.0001, 0.5, 1, 0.2}), 3);
    EXPECT_EQ(modhost::latencyOf({0, 0}), -1);
    std::vector<double> sine(48000);
    for (std::size_t n = 0; n < sine.size(); ++n) {
        sine[n] = 0.3 * std::sin(2.0 * kPi * 997.0 * static_cast<double>(n) / 48000.0 + 0.4);
    }
    EXPECT_NEAR(modhost::amplitudeAt(sine, 997.0, 48000.0), 0.3, 1e-6);
    EXPECT_LT(modhost::amplitudeAt(sine, 2 * 997.0, 48000.0), 1e-6);
}

} // namespace
