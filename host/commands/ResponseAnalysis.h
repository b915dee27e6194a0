// ResponseAnalysis: the figures `modhost response` computes from what a module output, in double
// precision and at the chosen frequencies directly (no FFT, so no grid of bins to fall between):
// the frequency response as the discrete-time Fourier transform of the impulse response, the
// latency, and the harmonics of a sine.
#ifndef MODHOST_COMMANDS_RESPONSEANALYSIS_H
#define MODHOST_COMMANDS_RESPONSEANALYSIS_H

#include <complex>
#include <cstdint>
#include <vector>

namespace modhost {

// 20 a decade from 10 Hz (10, 11.2, 12.6 ... 100 ... 1000 ...), below 0.475 times the rate.
std::vector<double> responseFrequencies(double rate);

// H(f) = sum of h[n] e^(-i 2 pi f n / rate).
std::complex<double> responseAt(const std::vector<double> &h, double hz, double rate);
// 20 log10 |H|: -infinity for 0.
double decibels(std::complex<double> h);
// The phase of H in degrees, from -180 to 180.
double degrees(std::complex<double> h);

// The first sample where the impulse response reaches a thousandth of its largest magnitude
// (-60 dB), or -1 when it is all zeros.
int64_t latencyOf(const std::vector<double> &h);
// The share of the impulse response's energy in its last tenth: large when it has not died away
// in the samples taken, and the lowest frequencies are then approximate.
double tailEnergy(const std::vector<double> &h);

// The amplitude of the sinusoid at `hz` in x, through a Hann window (which keeps the leakage of
// a sine many cycles away below -90 dB).
double amplitudeAt(const std::vector<double> &x, double hz, double rate);

struct Harmonics {
    double fundamental = 0.0;   // amplitude of the sine at hz
    std::vector<double> levels; // amplitudes of harmonics 2, 3, ... below half the rate
    double thd = 0.0;           // sqrt(sum of their squares) over the fundamental
};
// Harmonics 2 to `highest` of a sine at `hz` in x (those below half the rate).
Harmonics harmonicsOf(const std::vector<double> &x, double hz, double rate, int highest = 10);

} // namespace modhost

#endif
