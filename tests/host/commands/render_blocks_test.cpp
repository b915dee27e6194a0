// The render's sample moves: channels out of interleaved frames and back, for the one- and
// two-channel paths and the general one, and a feed that starts inside a block or runs past it.
#include "commands/RenderBlocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Frame f, channel c holds 100 f + c (plus `base`).
std::vector<float> frames(int channels, int32_t count, float base = 0.0f) {
    std::vector<float> v(static_cast<std::size_t>(count) * static_cast<std::size_t>(channels));
    for (int32_t f = 0; f < count; ++f) {
        for (int c = 0; c < channels; ++c) {
            v[static_cast<std::size_t>(f) * channels + c] = base + 100.0f * f + c;
        }
    }
    return v;
}

TEST(RenderBlocks, ChannelsOutOfFramesAndBackForEveryChannelCount) {
    for (const int channels : {1, 2, 3, 5}) {
        for (const int32_t count : {0, 1, 7, 1024}) {
            SCOPED_TRACE("channels " + std::to_string(channels) + ", frames " + std::to_string(count));
            const std::vector<float> in = frames(channels, count);
            std::vector<std::vector<float>> split(static_cast<std::size_t>(channels),
                                                  std::vector<float>(static_cast<std::size_t>(count) + 1, -1.0f));
            std::vector<const float *> buffers;
            for (int c = 0; c < channels; ++c) {
                modhost::copyChannel(in.data() + c, channels, split[c].data(), count);
                for (int32_t f = 0; f < count; ++f) {
                    ASSERT_EQ(split[c][f], 100.0f * f + c);
                }
                EXPECT_EQ(split[c][count], -1.0f) << "written past the count";
                buffers.push_back(split[c].data());
            }
            std::vector<float> back(in.size() + 1, -1.0f);
            modhost::interleaveChannels(buffers.data(), channels, back.data(), count);
            EXPECT_EQ(std::vector<float>(back.begin(), back.end() - 1), in);
            EXPECT_EQ(back.back(), -1.0f) << "written past the count";
        }
    }
}

TEST(RenderBlocks, AFeedTakesOnlyTheBlockInHandAndSilenceAroundIt) {
    modhost::RenderBlocks blocks(3, "in.wav");
    const std::vector<float> block = frames(3, 10, 1.0f); // file frames 20..29
    float *samples = blocks.prepare(20, 10);
    std::copy(block.begin(), block.end(), samples);
    struct Case {
        int channel;
        int64_t from;
        int32_t frames;
    };
    // Inside, running past the end, starting before it, around it, after it, before it.
    for (const Case c : {Case{0, 20, 10}, Case{2, 20, 4}, Case{1, 26, 10}, Case{1, 15, 10}, Case{0, 15, 20},
                         Case{2, 30, 5}, Case{0, 5, 8}}) {
        SCOPED_TRACE("channel " + std::to_string(c.channel) + " from " + std::to_string(c.from));
        std::vector<float> out(static_cast<std::size_t>(c.frames), -1.0f);
        blocks.copy(c.channel, c.from, modhost::SignalOut(out.data(), c.frames));
        for (int32_t i = 0; i < c.frames; ++i) {
            const int64_t file_frame = c.from + i;
            const float expected = file_frame >= 20 && file_frame < 30
                                       ? 1.0f + 100.0f * static_cast<float>(file_frame - 20) + c.channel
                                       : 0.0f;
            ASSERT_EQ(out[i], expected) << "sample " << i;
        }
    }
}

} // namespace
