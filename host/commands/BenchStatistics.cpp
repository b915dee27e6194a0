#include "commands/BenchStatistics.h"

#include <algorithm>
#include <cmath>

namespace modhost {

namespace {

// The value at fractional rank r (0 to n - 1) of sorted values.
double atRank(const std::vector<double> &sorted, double r) {
    const auto below = static_cast<std::size_t>(std::floor(r));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double part = r - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * part;
}

} // namespace

double Spread::relative() const { return median == 0.0 ? 0.0 : (high_quartile - low_quartile) / 2.0 / median; }

Spread spreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    const double last = static_cast<double>(values.size() - 1);
    s.median = atRank(values, last / 2.0);
    s.low_quartile = atRank(values, last / 4.0);
    s.high_quartile = atRank(values, last * 3.0 / 4.0);
    return s;
}

RatioInterval ratioOf(const std::vector<double> &a, const std::vector<double> &b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] > 0.0) {
            ratios.push_back(b[i] / a[i]);
        }
    }
    RatioInterval r;
    r.pairs = ratios.size();
    if (ratios.empty()) {
        return r;
    }
    std::sort(ratios.begin(), ratios.end());
    const double n = static_cast<double>(ratios.size());
    r.ratio = atRank(ratios, (n - 1.0) / 2.0);
    if (ratios.size() < 6) {
        r.low = ratios.front();
        r.high = ratios.back();
        return r;
    }
    // The sign test: the median lies between the j-th smallest and the j-th largest (1-based)
    // with j = floor(n/2 - 0.98 sqrt(n)), about 95 % of the time.
    const auto j = static_cast<std::size_t>(std::max(1.0, std::floor(n / 2.0 - 0.98 * std::sqrt(n))));
    r.low = ratios[j - 1];
    r.high = ratios[ratios.size() - j];
    return r;
}

} // namespace modhost
