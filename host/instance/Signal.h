// Signal: the samples the engine writes into a sample input before each block, and the signals the
// host makes itself (a constant, a sine, an impulse, noise).
#ifndef MODHOST_SIGNAL_H
#define MODHOST_SIGNAL_H

#include <cstdint>
#include <memory>
#include <string>

namespace modhost {

// The samples of a sample input, block after block.
class Signal {
  public:
    virtual ~Signal() = default;
    // Writes the next `frames` samples of the signal.
    virtual void fill(float *out, int32_t frames) = 0;
    // The stream status the host sends when the feed starts.
    virtual int32_t status() const = 0;
    // "0.25", "sine 440", ...: what `show` tells of the feed.
    virtual std::string describe() const = 0;
    // The sample rate changed: a signal made for a rate keeps its frequency at the new one.
    virtual void setRate(double rate) { (void)rate; }
};
std::unique_ptr<Signal> constantSignal(float value);
// sin(2 pi freq n / rate) for sample n from the start of the feed, computed in double; after a
// change of rate it goes on from the phase it reached, at the same frequency.
std::unique_ptr<Signal> sineSignal(double frequency, double rate);
// 1 at the first sample of the feed, 0 after it.
std::unique_ptr<Signal> impulseSignal();
// Uniform in [-1, 1), the same samples for the same seed (xorshift32).
std::unique_ptr<Signal> noiseSignal(uint32_t seed);

} // namespace modhost

#endif
