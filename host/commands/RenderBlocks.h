// RenderBlocks: the samples of a render, block by block. The reader writes the input file's
// frames of a block (interleaved) where prepare() says; the engine's fed inputs take their
// channels from there as it fills them; run() runs the block and answers the module's sample
// outputs interleaved, as the writer takes them. The render and its benchmark both go through it.
#ifndef MODHOST_COMMANDS_RENDERBLOCKS_H
#define MODHOST_COMMANDS_RENDERBLOCKS_H

#include "instance/AudioEngine.h"
#include "instance/Interleave.h"

#include <cstdint>
#include <string>
#include <vector>

namespace modhost {

class RenderBlocks {
  public:
    // `file` names the input in what `show` tells of a feed.
    RenderBlocks(int file_channels, std::string file);
    RenderBlocks(const RenderBlocks &) = delete;
    RenderBlocks &operator=(const RenderBlocks &) = delete;

    // Feeds the engine's sample inputs: file channel c feeds input c, a mono file feeds every
    // input, inputs past the file's channels get silence. The engine's signals refer to this
    // object, which outlives the engine's use of them. With `unfed_only`, an input that has a
    // feed keeps it (one a script set, after an instance made again has lost the file's).
    void feedInputs(AudioEngine &engine, bool unfed_only = false);
    int fileChannels() const { return m_channels; }

    // The block from file frame `start` on, `frames` long: where its interleaved frames go.
    float *prepare(int64_t start, int32_t frames);
    // The block from file frame `start` on, `frames` long, is the interleaved frames at `samples`
    // (kept there, not copied, until the block has run).
    void take(int64_t start, int32_t frames, const float *samples);
    // Runs the prepared block; answers `frames` frames of the engine's sample outputs, interleaved.
    const float *run(AudioEngine &engine, int32_t frames);
    // Runs the block in hand and writes `frames` frames of the sample outputs, interleaved, to `out`.
    void run(AudioEngine &engine, int32_t frames, float *out);

    // Channel `channel` of file frames [from, from + out.frames()); silence outside the block in hand.
    void copy(int channel, int64_t from, SignalOut out) const;

  private:
    int m_channels;
    std::string m_file;
    int64_t m_start = 0;
    int32_t m_frames = 0;
    std::vector<float> m_samples;
    const float *m_block = nullptr; // the block's frames: m_samples' or the caller's
    std::vector<int32_t> m_outputs;
    std::vector<float> m_drained;
};

} // namespace modhost

#endif
