/*
 * Carries a render's samples one block at a time between interleaved buffers and the engine. For
 * each block, prepare() or take() sets the block in hand, then run() has the engine process it.
 * The signals that feedInputs() attached pull their channels out through copy(), each at a
 * position of its own. The sample outputs are then drained, interleaved, into the caller's buffer
 * or one kept here.
 */
#include "commands/RenderBlocks.h"

#include "trace/TraceFormat.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace modhost {

namespace {

class FileChannelSignal : public Signal {
  public:
    FileChannelSignal(const RenderBlocks &blocks, int channel, const std::string &file)
        : m_blocks(blocks), m_channel(channel), m_file(file) {}
    // Moves on by what was asked for, even where copy() gave silence, so the position counts file
    // frames from 0 whatever block is in hand.
    void fill(SignalOut out) override {
        m_blocks.copy(m_channel, m_position, out);
        m_position += out.frames();
    }
    int32_t status() const override { return kStreamChanging; }
    std::string describe() const override {
        return "file " + quoteText(m_file) + " channel " + std::to_string(m_channel + 1);
    }

  private:
    const RenderBlocks &m_blocks;
    int m_channel;
    std::string m_file;
    int64_t m_position = 0; // each signal keeps its own place: a feed may start inside a block
};

} // namespace

RenderBlocks::RenderBlocks(int file_channels, std::string file) : m_channels(file_channels), m_file(std::move(file)) {}

void RenderBlocks::feedInputs(AudioEngine &engine, bool unfed_only) {
    const std::vector<int32_t> inputs = engine.sampleInputs();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (unfed_only && engine.feedOf(inputs[i]) != nullptr) {
            continue;
        }
        // A mono file maps every input to channel 0; otherwise input i takes channel i, so with a
        // stereo file the third input gets silence.
        const int channel = m_channels == 1 ? 0 : static_cast<int>(i);
        if (channel < m_channels) {
            engine.feed(inputs[i], std::make_unique<FileChannelSignal>(*this, channel, m_file));
        } else {
            engine.feed(inputs[i], constantSignal(0.0f));
        }
    }
}

// The pointer stays good until the next prepare(), whose resize may move the samples; the caller
// fills it before run().
float *RenderBlocks::prepare(int64_t start, int32_t frames) {
    m_start = start;
    m_frames = std::max(frames, 0);
    m_samples.resize(static_cast<std::size_t>(m_frames) * static_cast<std::size_t>(m_channels));
    m_block = m_samples.data();
    return m_samples.data();
}

void RenderBlocks::take(int64_t start, int32_t frames, const float *samples) {
    m_start = start;
    m_frames = std::max(frames, 0);
    m_block = samples;
}

void RenderBlocks::copy(int channel, int64_t from, SignalOut out) const {
    const int32_t frames = out.frames();
    const int64_t offset = from - m_start;
    if (offset >= 0 && offset + frames <= m_frames) { // all of it in the block in hand, as a feed mostly is
        out.copyChannel(0,
                        m_block + static_cast<std::size_t>(offset) * static_cast<std::size_t>(m_channels) +
                            static_cast<std::size_t>(channel),
                        m_channels, frames);
        return;
    }
    // The part of [from, from + frames) inside the block in hand is [first, last) of `out`.
    const auto first = static_cast<int32_t>(std::clamp<int64_t>(-offset, 0, frames));
    const auto last = static_cast<int32_t>(std::clamp<int64_t>(m_frames - offset, first, frames));
    out.fill(0, first, 0.0f);
    if (last > first) {
        const std::size_t at = static_cast<std::size_t>(offset + first) * static_cast<std::size_t>(m_channels) +
                               static_cast<std::size_t>(channel);
        out.copyChannel(first, m_block + at, m_channels, last - first);
    }
    out.fill(last, frames, 0.0f);
}

const float *RenderBlocks::run(AudioEngine &engine, int32_t frames) {
    // The outputs are needed here already, as their number sizes the buffer. The answer points
    // into that buffer, which the next call overwrites.
    if (m_outputs.empty()) {
        m_outputs = engine.sampleOutputs();
    }
    m_drained.resize(static_cast<std::size_t>(std::max(frames, 0)) * m_outputs.size());
    run(engine, frames, m_drained.data());
    return m_drained.data();
}

void RenderBlocks::run(AudioEngine &engine, int32_t frames, float *out) {
    engine.runBlock(frames);
    if (m_outputs.empty()) {
        m_outputs = engine.sampleOutputs();
    }
    engine.drainInterleaved(m_outputs, frames, out);
}

} // namespace modhost
