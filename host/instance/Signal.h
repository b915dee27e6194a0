// Signal: the samples the engine writes into a sample input before each block, and the signals the
// host makes itself (a constant, a sine, an impulse, noise).
#ifndef MODHOST_SIGNAL_H
#define MODHOST_SIGNAL_H

#include <cstdint>
#include <memory>
#include <string>

namespace modhost {

// The stretch of a sample input a signal writes, lent for one fill: frames() samples in order.
// It says nothing of where they are: the engine's buffers stay the engine's, and a signal (written
// in any layer) reaches them only through these members, inside the stretch.
class SignalOut {
  public:
    SignalOut(float *out, int32_t frames) : m_out(out), m_frames(frames < 0 ? 0 : frames) {}
    int32_t frames() const { return m_frames; }
    // Sample k, 0 <= k < frames().
    float at(int32_t k) const { return m_out[k]; }
    void set(int32_t k, float value) { m_out[k] = value; }
    // Samples [from, to) set to `value` (clipped to the stretch).
    void fill(int32_t from, int32_t to, float value);
    // Samples [at, at + count) from one channel of interleaved frames (`frames` points at that
    // channel's sample of the first frame; clipped to the stretch).
    void copyChannel(int32_t at, const float *frames, int channels, int32_t count);

  private:
    float *m_out;
    int32_t m_frames;
};

// The samples of a sample input, block after block.
class Signal {
  public:
    virtual ~Signal() = default;
    // Writes the next out.frames() samples of the signal.
    virtual void fill(SignalOut out) = 0;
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
