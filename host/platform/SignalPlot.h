// SignalPlot: a picture (PNG) of a render's input and output signals, one strip a channel, for
// the person who would rather look than read. The envelope of each channel (its lowest and
// highest sample in each column of pixels) is gathered block by block, so memory stays flat
// however long the signals run. The drawing is cairo's (SignalPlot.cpp); a target built without
// cairo has SignalPlotMissing.cpp instead, and signalPlotsAvailable() answers false there.
#ifndef MODHOST_SIGNALPLOT_H
#define MODHOST_SIGNALPLOT_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace modhost {

// The lowest and highest sample of each channel in each of `columns` equal stretches of
// `total_frames` frames. NaN and infinities are left out of the envelope and counted.
class SignalEnvelope {
  public:
    SignalEnvelope(std::string name, int channels, int64_t total_frames, int columns)
        : m_name(std::move(name)), m_channels(channels), m_total(std::max<int64_t>(total_frames, 1)),
          m_columns(columns), m_low(static_cast<std::size_t>(channels) * columns, 0.0f),
          m_high(static_cast<std::size_t>(channels) * columns, 0.0f),
          m_seen(static_cast<std::size_t>(channels) * columns, false) {}

    // `frames` more frames of channels() interleaved floats.
    void add(const float *samples, int64_t frames) {
        for (int64_t f = 0; f < frames; ++f, ++m_position) {
            const int column = static_cast<int>(std::min<int64_t>(m_position * m_columns / m_total, m_columns - 1));
            for (int c = 0; c < m_channels; ++c) {
                const float v = samples[f * m_channels + c];
                if (!(v - v == 0.0f)) {
                    ++m_not_finite;
                    continue;
                }
                const std::size_t at = static_cast<std::size_t>(c) * m_columns + column;
                m_low[at] = m_seen[at] ? std::min(m_low[at], v) : v;
                m_high[at] = m_seen[at] ? std::max(m_high[at], v) : v;
                m_seen[at] = true;
            }
        }
    }

    const std::string &name() const { return m_name; }
    int channels() const { return m_channels; }
    int columns() const { return m_columns; }
    int64_t frames() const { return m_position; }
    int64_t notFinite() const { return m_not_finite; }
    bool seen(int channel, int column) const { return m_seen[index(channel, column)]; }
    float low(int channel, int column) const { return m_low[index(channel, column)]; }
    float high(int channel, int column) const { return m_high[index(channel, column)]; }

  private:
    std::size_t index(int channel, int column) const { return static_cast<std::size_t>(channel) * m_columns + column; }
    std::string m_name;
    int m_channels;
    int64_t m_total;
    int m_columns;
    std::vector<float> m_low, m_high;
    std::vector<bool> m_seen;
    int64_t m_position = 0;
    int64_t m_not_finite = 0;
};

// Whether this build draws plots.
bool signalPlotsAvailable();

// Draws the signals, each channel a strip from -1 to 1 (wider when a signal goes beyond), into a
// PNG file at path; false with a message in error.
bool drawSignalPlot(const std::string &path, const std::vector<const SignalEnvelope *> &signals, double sample_rate,
                    std::string &error);

} // namespace modhost

#endif
