// The engine keeps its sample buffers: what a caller puts in and takes out of them is copied, bit
// for bit, through AudioEngine's sample calls. On zr_Gain (tests/audio_host/gain_module), whose
// output is its input times GAIN.
#include "instance/Session.h"
#include "library/ModuleLibrary.h"

#include <gmock/gmock.h>

#include <cstring>
#include <vector>

namespace {

enum { IN = 0, OUT = 1, GAIN = 2, MUTE = 3 };
constexpr int32_t kBuffer = modhost::AudioEngine::kBufferFrames;
// A signalling NaN: a load of it as a float on x87 would make it quiet.
constexpr uint32_t kPattern = 0x7FA3C3C3u;

// Read from memory, never passed as a float: that could turn a signalling NaN quiet.
uint32_t bitsAt(const float *x) {
    uint32_t b;
    std::memcpy(&b, x, sizeof b);
    return b;
}

struct GainSession {
    GainSession() {
        settings.block_size = 256;
        settings.sample_rate = 48000.0f;
        session = std::make_unique<modhost::Session>(*library, trace, settings);
        session->start();
    }
    modhost::AudioEngine &engine() { return session->engine(); }
    modhost::CallTrace trace;
    std::unique_ptr<modhost::ModuleLibrary> library = modhost::ModuleLibrary::open(TEXTSTASH_GAIN_MODULE, trace);
    modhost::SessionSettings settings;
    std::unique_ptr<modhost::Session> session;
};

TEST(EngineSamples, WrittenAndReadBitForBitAndOnlyInsideTheBuffer) {
    GainSession g;
    std::vector<float> fed(8);
    for (std::size_t k = 0; k < fed.size(); ++k) {
        const uint32_t bits = kPattern + static_cast<uint32_t>(k);
        std::memcpy(&fed[k], &bits, sizeof bits);
    }
    struct Case {
        int32_t from;
        std::size_t kept;  // samples of `fed` inside the buffer
        std::size_t first; // the first of them
    };
    // Inside; across the start (the part before it left out); across the end.
    for (const Case c : {Case{10, 8, 0}, Case{-3, 5, 3}, Case{kBuffer - 2, 2, 0}}) {
        ASSERT_TRUE(g.engine().fillSamples(IN, 0u, 0, kBuffer));
        ASSERT_TRUE(g.engine().writeSamples(IN, fed.data(), 8, c.from));
        std::vector<float> back(8, 1.0f);
        ASSERT_TRUE(g.engine().readSamples(IN, back.data(), 8, c.from));
        const std::vector<float> copy = g.engine().samples(IN, 8, c.from);
        ASSERT_EQ(copy.size(), c.kept) << c.from;
        for (std::size_t k = 0; k < c.kept; ++k) {
            EXPECT_EQ(bitsAt(&copy[k]), kPattern + static_cast<uint32_t>(c.first + k)) << c.from << " " << k;
            EXPECT_EQ(bitsAt(&back[c.first + k]), kPattern + static_cast<uint32_t>(c.first + k));
        }
        for (std::size_t k = 0; k < c.first; ++k) {
            EXPECT_EQ(back[k], 1.0f) << "outside the buffer: left as it was";
        }
        // Nothing written around the span.
        const int32_t start = std::max(c.from, 0);
        EXPECT_EQ(g.engine().findBits(IN, 0u, false, 0, start), -1);
        EXPECT_EQ(g.engine().findBits(IN, 0u, false, start + static_cast<int32_t>(c.kept), kBuffer), -1);
    }
}

TEST(EngineSamples, GuardZonesFilledAndComparedAroundABlock) {
    GainSession g;
    g.engine().feed(IN, modhost::noiseSignal(9));
    for (const int32_t frames : {1, 100, modhost::AudioInstance::kMaxBlockFrames}) {
        ASSERT_TRUE(g.engine().fillSamples(OUT, kPattern, 0, kBuffer));
        ASSERT_TRUE(g.engine().fillSamples(IN, kPattern, frames, kBuffer));
        EXPECT_EQ(g.engine().findBits(OUT, kPattern, true, 0, frames), 0) << "the mark of unwritten samples";
        g.engine().runBlock(frames);
        // The module wrote every output sample of the block, and nothing past it.
        EXPECT_EQ(g.engine().findBits(OUT, kPattern, true, 0, frames), -1) << frames;
        EXPECT_EQ(g.engine().findBits(OUT, kPattern, false, frames, kBuffer), -1) << frames;
        EXPECT_EQ(g.engine().findBits(IN, kPattern, false, frames, kBuffer), -1) << frames;
        // A sample written into the zone is found where it is, the first of several.
        const float stray[2] = {0.5f, 0.25f};
        const int32_t at = std::min(frames + 5, kBuffer - 2);
        ASSERT_TRUE(g.engine().writeSamples(OUT, stray, 2, at));
        EXPECT_EQ(g.engine().findBits(OUT, kPattern, false, frames, kBuffer), at);
        EXPECT_EQ(g.engine().findBits(OUT, 0x3E800000u, true, frames, kBuffer), at + 1);
    }
    EXPECT_THAT(g.session->faults(), ::testing::IsEmpty());
}

TEST(EngineSamples, OutputsDrainedInterleavedWithSilenceForAPinWithoutSamples) {
    GainSession g;
    g.engine().feed(IN, modhost::noiseSignal(4));
    g.session->gui().setFloat(GAIN, 0.5f);
    constexpr int32_t kFrames = 37;
    g.engine().runBlock(kFrames);
    const std::vector<float> in = g.engine().samples(IN, kFrames), out = g.engine().samples(OUT, kFrames);
    std::vector<float> frames(static_cast<std::size_t>(kFrames) * 3, 7.0f);
    g.engine().drainInterleaved({OUT, GAIN, IN}, kFrames, frames.data());
    for (std::size_t k = 0; k < static_cast<std::size_t>(kFrames); ++k) {
        ASSERT_EQ(frames[3 * k], out[k]) << k;
        ASSERT_EQ(out[k], in[k] * 0.5f) << k;
        ASSERT_EQ(frames[3 * k + 1], 0.0f) << k; // GAIN is no sample pin
        ASSERT_EQ(frames[3 * k + 2], in[k]) << k;
    }
}

TEST(EngineSamples, DrainedBitForBitNaNPayloadsIncluded) {
    GainSession g;
    // A signalling NaN and other patterns, as a module may leave them, for one to six frames
    // (the 32-bit build copies several frames at a time).
    for (const int32_t frames : {1, 2, 3, 6}) {
        std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
        for (std::size_t k = 0; k < left.size(); ++k) {
            const uint32_t a = kPattern + static_cast<uint32_t>(k), b = 0xFF800001u + static_cast<uint32_t>(k);
            std::memcpy(&left[k], &a, sizeof a);
            std::memcpy(&right[k], &b, sizeof b);
        }
        ASSERT_TRUE(g.engine().writeSamples(OUT, left.data(), frames));
        ASSERT_TRUE(g.engine().writeSamples(IN, right.data(), frames));
        std::vector<float> out(left.size() * 2);
        g.engine().drainInterleaved({OUT, IN}, frames, out.data());
        for (std::size_t k = 0; k < left.size(); ++k) {
            EXPECT_EQ(bitsAt(&out[2 * k]), bitsAt(&left[k])) << frames << " " << k;
            EXPECT_EQ(bitsAt(&out[2 * k + 1]), bitsAt(&right[k])) << frames << " " << k;
        }
    }
}

TEST(EngineSamples, APinWithoutSamplesHasNone) {
    GainSession g;
    float x = 1.0f;
    for (const int32_t pin : {int32_t{GAIN}, int32_t{MUTE}, int32_t{42}, int32_t{-1}}) {
        EXPECT_FALSE(g.engine().hasSamples(pin)) << pin;
        EXPECT_FALSE(g.engine().writeSamples(pin, &x, 1)) << pin;
        EXPECT_FALSE(g.engine().fillSamples(pin, kPattern, 0, 1)) << pin;
        EXPECT_FALSE(g.engine().readSamples(pin, &x, 1)) << pin;
        EXPECT_THAT(g.engine().samples(pin, 1), ::testing::IsEmpty()) << pin;
        EXPECT_EQ(g.engine().findBits(pin, 0u, false, 0, 1), -1) << pin;
    }
    EXPECT_EQ(x, 1.0f);
    EXPECT_TRUE(g.engine().hasSamples(IN));
    EXPECT_TRUE(g.engine().hasSamples(OUT));
}

// What a signal is lent for one fill writes inside its stretch only, however far its arguments
// reach: the samples either side stay as they were.
TEST(EngineSamples, ASignalWritesInsideTheStretchItIsLentOnly) {
    const float interleaved[] = {1, 10, 2, 20, 3, 30, 4, 40, 5, 50, 6, 60};
    struct Case {
        int32_t from, to, at, count;
        std::vector<float> expected; // the 4-sample stretch after fill(from, to, -1) and copyChannel(at, ..., count)
    };
    const Case cases[] = {
        {0, 4, 0, 4, {10, 20, 30, 40}},  // all of it
        {-3, 2, 2, 9, {-1, -1, 10, 20}}, // fill from before the start; a copy past the end
        {3, 99, -1, 2, {0, 0, 0, -1}},   // fill past the end; a copy from before the start does nothing
        {2, 1, 4, 1, {0, 0, 0, 0}},      // an empty range; a copy at the end does nothing
    };
    for (const Case &c : cases) {
        std::vector<float> buffer(8, 0.0f);
        buffer[1] = 7.0f; // the sample before the stretch
        buffer[6] = 7.0f; // the sample after it
        modhost::SignalOut out(buffer.data() + 2, 4);
        out.fill(c.from, c.to, -1.0f);
        out.copyChannel(c.at, interleaved + 1, 2, c.count);
        EXPECT_EQ(buffer[1], 7.0f) << c.from << " " << c.at;
        EXPECT_EQ(buffer[6], 7.0f) << c.from << " " << c.at;
        EXPECT_EQ(std::vector<float>(buffer.begin() + 2, buffer.begin() + 6), c.expected) << c.from << " " << c.at;
    }
}

} // namespace
