// SignalPlot: a picture (PNG) of a render's input and output signals, one strip a channel, for
// the person who would rather look than read. The envelope of each channel (its lowest and
// highest sample in each column of pixels) is gathered block by block, so memory stays flat
// however long the signals run. SignalPlot.cpp draws it into pixels of its own and writes them as
// PNG (PngWriter); a target built without the PNG writer has SignalPlotMissing.cpp instead, and
// signalPlotsAvailable() answers false there.
#ifndef MODHOST_SIGNALPLOT_H
#define MODHOST_SIGNALPLOT_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define MODHOST_ENVELOPE_SSE2 1
#else
#define MODHOST_ENVELOPE_SSE2 0
#endif

namespace modhost {

// The lowest and highest sample of each channel in each of `columns` equal stretches of
// `total_frames` frames. NaN and infinities are left out of the envelope and counted. A column's
// frames are scanned channel by channel in one pass without a test a sample, so that gathering
// costs little beside the render.
class SignalEnvelope {
  public:
    SignalEnvelope(std::string name, int channels, int64_t total_frames, int columns)
        : m_name(std::move(name)), m_channels(channels), m_total(std::max<int64_t>(total_frames, 1)),
          m_columns(std::max(columns, 1)),
          m_low(static_cast<std::size_t>(channels) * static_cast<std::size_t>(m_columns), kNone),
          m_high(static_cast<std::size_t>(channels) * static_cast<std::size_t>(m_columns), -kNone) {}

    // `frames` more frames of channels() interleaved floats.
    void add(const float *samples, int64_t frames) {
        while (frames > 0) {
            if (m_position >= m_column_end) {
                startColumn();
            }
            const int64_t run = std::min(frames, m_column_end - m_position);
            if (!(m_sse2 ? scanSse2(samples, run) : scanInterleaved(samples, run))) {
                for (int c = 0; c < m_channels; ++c) {
                    scan(samples + c, run, c);
                }
            }
            samples += run * m_channels;
            frames -= run;
            m_position += run;
        }
    }

    // Drawn on the scale of its own largest value rather than from full scale (a difference).
    void scaleToPeak() { m_peak_scale = true; }
    bool peakScaled() const { return m_peak_scale; }
    const std::string &name() const { return m_name; }
    int channels() const { return m_channels; }
    int columns() const { return m_columns; }
    int64_t frames() const { return m_position; }
    int64_t totalFrames() const { return m_total; }
    int64_t notFinite() const { return m_not_finite; }
    bool seen(int channel, int column) const { return m_low[index(channel, column)] <= m_high[index(channel, column)]; }
    float low(int channel, int column) const { return m_low[index(channel, column)]; }
    float high(int channel, int column) const { return m_high[index(channel, column)]; }

  private:
    static constexpr float kNone = std::numeric_limits<float>::infinity(); // nothing seen yet

    std::size_t index(int channel, int column) const {
        return static_cast<std::size_t>(channel) * static_cast<std::size_t>(m_columns) +
               static_cast<std::size_t>(column);
    }
    // The column that frame m_position falls in, and the first frame past it.
    void startColumn() {
        m_column = static_cast<int>(std::min<int64_t>(m_position * m_columns / m_total, m_columns - 1));
        m_column_end = m_column + 1 >= m_columns ? INT64_MAX : ((m_column + 1) * m_total + m_columns - 1) / m_columns;
    }
#if MODHOST_ENVELOPE_SSE2
#if defined(__i386__)
#define MODHOST_ENVELOPE_TARGET __attribute__((target("sse2"), force_align_arg_pointer))
#else
#define MODHOST_ENVELOPE_TARGET __attribute__((target("sse2")))
#endif
    static bool hasSse2() { return __builtin_cpu_supports("sse2") != 0; }
    // Up to 4 channels, on a processor with SSE2 (every x86-64 one, and the 32-bit ones modules
    // are built for): four lanes an instruction. False, nothing done, for more channels or a
    // stretch with a sample that is not finite.
    MODHOST_ENVELOPE_TARGET bool scanSse2(const float *s, int64_t frames) {
        switch (m_channels) {
        case 1:
        case 2:
        case 4: return scanRows<2>(s, frames * m_channels);
        case 3: return scanRows<3>(s, frames * m_channels);
        default: return false;
        }
    }
    // `floats` interleaved samples in rows of 4 * N floats, a whole number of frames, lane j
    // always of channel j % channels; the few past the last row one by one. A NaN is seen by an
    // unordered compare, an infinity as a low or high that is infinite; either leaves the stretch
    // to the slow pass. Few enough registers for a 32-bit build to keep them all.
    template <int N> MODHOST_ENVELOPE_TARGET bool scanRows(const float *s, int64_t floats) {
        constexpr int row = 4 * N;
        const int64_t whole = floats / row * row;
        __m128 lo[N], hi[N];
        for (int k = 0; k < N; ++k) {
            lo[k] = _mm_set1_ps(kNone), hi[k] = _mm_set1_ps(-kNone);
        }
        __m128 nan = _mm_setzero_ps();
        for (int64_t i = 0; i < whole; i += row) {
            __m128 v[N];
            for (int k = 0; k < N; ++k) {
                v[k] = _mm_loadu_ps(s + i + 4 * k);
                lo[k] = _mm_min_ps(lo[k], v[k]), hi[k] = _mm_max_ps(hi[k], v[k]);
            }
            nan = _mm_or_ps(nan, _mm_cmpunord_ps(v[0], v[N - 1]));
            if (N == 3) {
                nan = _mm_or_ps(nan, _mm_cmpunord_ps(v[1], v[1]));
            }
        }
        float low[row], high[row];
        for (int k = 0; k < N; ++k) {
            _mm_storeu_ps(low + 4 * k, lo[k]), _mm_storeu_ps(high + 4 * k, hi[k]);
        }
        if (_mm_movemask_ps(nan) != 0) {
            return false;
        }
        for (int64_t i = whole; i < floats; ++i) {
            const float v = s[i];
            if (!(v - v == 0.0f)) {
                return false;
            }
            const std::size_t j = static_cast<std::size_t>(i - whole);
            low[j] = std::min(low[j], v);
            high[j] = std::max(high[j], v);
        }
        // An infinite sample shows as an infinite low or high (a lane the stretch did not reach
        // holds the infinities the other way round).
        for (int j = 0; j < row; ++j) {
            if (low[j] == -kNone || high[j] == kNone) {
                return false;
            }
        }
        for (int j = 0; j < row; ++j) {
            const std::size_t at = index(j % m_channels, m_column);
            m_low[at] = std::min(m_low[at], low[j]);
            m_high[at] = std::max(m_high[at], high[j]);
        }
        return true;
    }
#undef MODHOST_ENVELOPE_TARGET
#else
    static bool hasSse2() { return false; }
    bool scanSse2(const float *, int64_t) { return false; }
#endif
    // Up to 4 channels: the interleaved samples in rows of 24 floats (a whole number of frames
    // of 1 to 4 channels), lane j always of channel j % channels, compared as integers whose order
    // is the floats' (orderKey), so that the row vectorizes, and needs no floating-point unit on
    // a 32-bit x87 build. False, nothing done, for more channels or a stretch with a sample that
    // is not finite.
    bool scanInterleaved(const float *s, int64_t frames) {
        constexpr int lanes = 24;
        if (m_channels > 4) {
            return false;
        }
        int32_t lo[lanes], hi[lanes];
        for (int j = 0; j < lanes; ++j) {
            lo[j] = INT32_MAX, hi[j] = INT32_MIN;
        }
        int32_t junk = 0;
        const int64_t floats = frames * m_channels, whole = floats / lanes * lanes;
        const auto take = [&](int j, float v) {
            int32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            const int32_t key = orderKey(bits);
            lo[j] = key < lo[j] ? key : lo[j];
            hi[j] = key > hi[j] ? key : hi[j];
            junk |= (bits & 0x7f800000) == 0x7f800000 ? 1 : 0; // NaN or infinite
        };
        for (int64_t i = 0; i < whole; i += lanes) {
            for (int j = 0; j < lanes; ++j) {
                take(j, s[i + j]);
            }
        }
        for (int64_t i = whole; i < floats; ++i) {
            take(static_cast<int>(i - whole), s[i]);
        }
        if (junk != 0) {
            return false;
        }
        for (int j = 0; j < lanes; ++j) {
            if (lo[j] > hi[j]) {
                continue; // a lane the stretch did not reach
            }
            const std::size_t at = index(j % m_channels, m_column);
            m_low[at] = std::min(m_low[at], fromKey(lo[j]));
            m_high[at] = std::max(m_high[at], fromKey(hi[j]));
        }
        return true;
    }
    // A float's bits as an integer of the same order: negative floats have their magnitude bits
    // turned over. The same function takes the key back.
    static int32_t orderKey(int32_t bits) { return bits ^ ((bits >> 31) & 0x7fffffff); }
    static float fromKey(int32_t key) {
        const int32_t bits = orderKey(key);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // One channel of `frames` frames into the current column. `v - v` is 0 for a finite sample
    // and NaN for any other, so `junk` says whether the stretch needs the slow pass.
    void scan(const float *s, int64_t frames, int channel) {
        const std::size_t at = index(channel, m_column);
        float lo = m_low[at], hi = m_high[at], junk = 0.0f;
        for (int64_t f = 0; f < frames; ++f) {
            const float v = s[f * m_channels];
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
            junk += v - v;
        }
        if (junk != 0.0f) { // NaN: some sample is not finite
            lo = m_low[at];
            hi = m_high[at];
            for (int64_t f = 0; f < frames; ++f) {
                const float v = s[f * m_channels];
                if (!(v - v == 0.0f)) {
                    ++m_not_finite;
                    continue;
                }
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        m_low[at] = lo;
        m_high[at] = hi;
    }

    std::string m_name;
    int m_channels;
    int64_t m_total;
    int m_columns;
    std::vector<float> m_low, m_high;
    int64_t m_position = 0;
    int m_column = 0;
    int64_t m_column_end = 0; // frames from here on fall in a later column
    int64_t m_not_finite = 0;
    bool m_peak_scale = false;
    bool m_sse2 = hasSse2();
};

// The columns of a plot where something happened (an `at` command acted), each once, out of
// `total_frames` frames in `columns` columns.
class SignalMarks {
  public:
    SignalMarks(int64_t total_frames, int columns)
        : m_total(static_cast<uint64_t>(std::max<int64_t>(total_frames, 1))),
          m_marked(static_cast<std::size_t>(std::max(columns, 1))) {}
    void mark(uint64_t frame) {
        m_marked[static_cast<std::size_t>(std::min<uint64_t>(frame * m_marked.size() / m_total, m_marked.size() - 1))] =
            1;
    }
    std::vector<int> columns() const {
        std::vector<int> marked;
        for (std::size_t x = 0; x < m_marked.size(); ++x) {
            if (m_marked[x] != 0) {
                marked.push_back(static_cast<int>(x));
            }
        }
        return marked;
    }

  private:
    uint64_t m_total;
    std::vector<char> m_marked;
};

// Whether this build draws plots.
bool signalPlotsAvailable();

// Draws the signals into a PNG file at path: each channel a strip, the channels of one signal on
// one scale (from -1 to 1, wider when a sample goes beyond full scale; one scaled to its peak on
// the scale of its own largest value), a mark across every strip at each column
// in `marked_columns`; false with a message in error.
bool drawSignalPlot(const std::string &path, const std::vector<const SignalEnvelope *> &signals, double sample_rate,
                    const std::vector<int> &marked_columns, std::string &error);

} // namespace modhost

#endif
