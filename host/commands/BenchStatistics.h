// The figures `modhost bench` gives of its repetitions: the median and quartiles of one series of
// times, and the ratio of two series measured in alternation, with an interval that holds
// whatever the distribution of the machine's disturbances.
#ifndef MODHOST_COMMANDS_BENCHSTATISTICS_H
#define MODHOST_COMMANDS_BENCHSTATISTICS_H

#include <cstddef>
#include <vector>

namespace modhost {

struct Spread {
    double median = 0.0;
    double low_quartile = 0.0, high_quartile = 0.0;
    // Half the interquartile range over the median: "± 3 %" as 0.03; 0 for a median of 0.
    double relative() const;
};
// Of one or more values (all zeros for none); quartiles by linear interpolation between ranks.
Spread spreadOf(std::vector<double> values);

struct RatioInterval {
    double ratio = 0.0;           // the median of b[i] / a[i]
    double low = 0.0, high = 0.0; // about 95 % confidence for that median
    std::size_t pairs = 0;
};
// Pairs (a[i], b[i]) measured one right after the other, so that a slow spell of the machine falls
// on both: the median of their ratios and a distribution-free interval for it, from the order
// statistics (the sign test's ranks, n/2 -+ 0.98 sqrt(n)). Pairs with a[i] <= 0 are left out;
// with fewer than 6 pairs the interval is the whole range of the ratios.
RatioInterval ratioOf(const std::vector<double> &a, const std::vector<double> &b);

} // namespace modhost

#endif
