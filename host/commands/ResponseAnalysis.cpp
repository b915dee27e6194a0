/*
 * Turns recorded samples into figures by correlating them with a complex exponential at one chosen
 * frequency. responseAt does this over an impulse response as it stands, while amplitudeAt first
 * weights the samples with a Hann window, and harmonicsOf repeats that at multiples of a sine's
 * frequency. The functions keep nothing between calls, so they can be called in any order.
 */
#include "commands/ResponseAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace modhost {

namespace {

constexpr double kPi = 3.14159265358979323846264338327950288;

// sum of w[n] x[n] e^(-i w n); the rotation is computed afresh every 1024 samples, so rounding
// does not build up over long signals.
std::complex<double> correlate(const std::vector<double> &x, const std::vector<double> *window, double hz,
                               double rate) {
    const double step = -2.0 * kPi * hz / rate;
    const std::complex<double> turn = std::polar(1.0, step);
    std::complex<double> sum = 0.0, rotation = 1.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        if (n % 1024 == 0) {
            rotation = std::polar(1.0, std::fmod(step * static_cast<double>(n), 2.0 * kPi));
        }
        const double v = window != nullptr ? x[n] * (*window)[n] : x[n];
        sum += v * rotation;
        rotation *= turn;
    }
    return sum;
}

std::vector<double> hann(std::size_t n) {
    std::vector<double> w(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Dividing by n rather than n - 1 makes the window periodic: for n = 4 the weights are 0,
        // 0.5, 1, 0.5.
        w[k] = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(k) / static_cast<double>(n));
    }
    return w;
}

} // namespace

std::vector<double> responseFrequencies(double rate) {
    std::vector<double> out;
    for (int k = 0;; ++k) {
        const double hz = 10.0 * std::pow(10.0, k / 20.0);
        // At 48000 Hz the limit is 22800 Hz, so the table ends at k = 67 (about 22387 Hz).
        if (hz >= 0.475 * rate) {
            break;
        }
        // Round decades exactly.
        out.push_back(k % 20 == 0 ? 10.0 * std::pow(10.0, k / 20) : hz);
    }
    return out;
}

std::complex<double> responseAt(const std::vector<double> &h, double hz, double rate) {
    return correlate(h, nullptr, hz, rate);
}

double decibels(std::complex<double> h) {
    const double m = std::abs(h);
    return m > 0.0 ? 20.0 * std::log10(m) : -std::numeric_limits<double>::infinity();
}

double degrees(std::complex<double> h) { return std::arg(h) * 180.0 / kPi; }

int64_t latencyOf(const std::vector<double> &h) {
    double peak = 0.0;
    for (const double v : h) {
        peak = std::max(peak, std::fabs(v));
    }
    if (peak == 0.0) {
        return -1;
    }
    for (std::size_t n = 0; n < h.size(); ++n) {
        if (std::fabs(h[n]) >= peak / 1000.0) {
            return static_cast<int64_t>(n);
        }
    }
    return -1;
}

double tailEnergy(const std::vector<double> &h) {
    double all = 0.0, tail = 0.0;
    // For 72000 samples the tail starts at 64800; below 10 samples it is empty and the share is 0.
    const std::size_t from = h.size() - h.size() / 10;
    for (std::size_t n = 0; n < h.size(); ++n) {
        all += h[n] * h[n];
        if (n >= from) {
            tail += h[n] * h[n];
        }
    }
    return all > 0.0 ? tail / all : 0.0;
}

double amplitudeAt(const std::vector<double> &x, double hz, double rate) {
    if (x.empty()) {
        return 0.0;
    }
    const std::vector<double> w = hann(x.size());
    double sum = 0.0;
    for (const double v : w) {
        sum += v;
    }
    // A sine of amplitude A correlates to about A * sum / 2, which 2 / sum undoes: for A = 0.5 and
    // a window sum of 24000, 2 * 6000 / 24000 = 0.5.
    return 2.0 * std::abs(correlate(x, &w, hz, rate)) / sum;
}

Harmonics harmonicsOf(const std::vector<double> &x, double hz, double rate, int highest) {
    Harmonics h;
    h.fundamental = amplitudeAt(x, hz, rate);
    double squares = 0.0;
    // A 5000 Hz sine at 48000 Hz stops after k = 4, as 25000 Hz is past half the rate; levels[0]
    // is harmonic 2.
    for (int k = 2; k <= highest && k * hz < rate / 2.0; ++k) {
        const double a = amplitudeAt(x, k * hz, rate);
        h.levels.push_back(a);
        squares += a * a;
    }
    h.thd = h.fundamental > 0.0 ? std::sqrt(squares) / h.fundamental : 0.0;
    return h;
}

} // namespace modhost
