// The host's side of audio pins, on zr_Gain (tests/modules/framework/gain_module), a gain module written
// with the framework as a module author writes one: its output is judged against the gain
// computed here, sample for sample.
#include "instance/Session.h"
#include "library/ModuleLibrary.h"

#include <gmock/gmock.h>

#include <cmath>
#include <random>

namespace {

enum { IN = 0, OUT = 1, GAIN = 2, MUTE = 3 };

struct GainSession {
    explicit GainSession(int32_t block = 1024) {
        settings.block_size = block;
        settings.sample_rate = 48000.0f;
        session = std::make_unique<modhost::Session>(*library, trace, settings);
        session->start();
    }
    modhost::CallTrace trace{modhost::CallTrace::Retention::KeepAll};
    std::unique_ptr<modhost::ModuleLibrary> library = modhost::ModuleLibrary::open(TEXTSTASH_GAIN_MODULE, trace);
    modhost::SessionSettings settings;
    std::unique_ptr<modhost::Session> session;

    modhost::AudioEngine &engine() { return session->engine(); }
    // Runs blocks of the given sizes in turn until `total` samples are out, and answers OUT's samples.
    std::vector<float> run(uint64_t total, const std::vector<int32_t> &blocks) {
        std::vector<float> out;
        for (std::size_t k = 0; out.size() < total; ++k) {
            const auto frames = static_cast<int32_t>(
                std::min<uint64_t>(static_cast<uint64_t>(blocks[k % blocks.size()]), total - out.size()));
            engine().runBlock(frames);
            const std::vector<float> samples = engine().samples(OUT, frames);
            out.insert(out.end(), samples.begin(), samples.end());
        }
        return out;
    }
    void expectNoFaults() { EXPECT_THAT(session->faults(), ::testing::IsEmpty()); }
};

// The input of every case: sin(2 pi 440 n / 48000), computed as the host's sine feed computes it.
float sine(uint64_t n) {
    return static_cast<float>(std::sin(6.283185307179586476925286766559 * std::fmod(n * 440.0 / 48000.0, 1.0)));
}

TEST(AudioEngine, TheAudioSidePinsCountOnlyAudioSideDescriptions) {
    GainSession g;
    const auto &pins = g.engine().pins();
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(g.engine().sampleInputs(), std::vector<int32_t>({IN}));
    EXPECT_EQ(g.engine().sampleOutputs(), std::vector<int32_t>({OUT}));
    // The host took GAIN's first value from the module's variable.
    EXPECT_EQ(g.session->gui().floatValue(GAIN), 1.0f);
}

TEST(AudioEngine, AGainChangeActsAtItsSampleWhateverTheBlockSize) {
    const uint64_t total = 10000, change = 3001, mute_on = 7777;
    std::vector<float> reference(total);
    for (uint64_t n = 0; n < total; ++n) {
        const float gain = n < change ? 1.0f : 0.25f;
        reference[n] = n < mute_on ? sine(n) * gain : 0.0f;
    }
    std::mt19937 random(19);
    std::vector<int32_t> odd;
    for (int k = 0; k < 50; ++k) {
        odd.push_back(1 + static_cast<int32_t>(random() % 700));
    }
    const std::vector<std::vector<int32_t>> block_plans = {{1}, {64}, {1024}, {16384}, {3001}, odd};
    for (const auto &plan : block_plans) {
        SCOPED_TRACE(::testing::Message() << "first block " << plan.front() << " of " << plan.size());
        GainSession g;
        g.engine().feed(IN, modhost::sineSignal(440.0, 48000.0));
        g.engine().at(change, [&] { g.session->gui().setFloat(GAIN, 0.25f); });
        g.engine().at(mute_on, [&] {
            g.session->gui().setFloat(MUTE, 1.0f);
            g.session->gui().setFloat(MUTE, 0.0f);
        });
        const std::vector<float> out = g.run(total, plan);
        ASSERT_EQ(out.size(), total);
        for (uint64_t n = 0; n < total; ++n) {
            ASSERT_EQ(out[n], reference[n]) << "sample " << n;
        }
        EXPECT_EQ(g.engine().actionsPending(), 0u);
        g.expectNoFaults();
    }
}

TEST(AudioEngine, BuffersKeepTheirAddressAndHoldTheLongestBlockAcrossBlockSizeChanges) {
    GainSession g(64);
    // Where the instance keeps each buffer (the address a module is handed).
    const auto address = [&g](int32_t pin) {
        return g.session->audio().pinBuffer(g.engine().audioPin(pin)->audio_index).data();
    };
    const float *in = address(IN), *out = address(OUT);
    g.engine().feed(IN, modhost::noiseSignal(5));
    std::vector<float> got;
    // The module kept the addresses it was given when it opened; block sizes change under it.
    for (int32_t block :
         {64, modhost::AudioInstance::kMaxBlockFrames, 100, 1, modhost::AudioInstance::kMaxBlockFrames}) {
        g.session->setBlockSize(block);
        g.engine().runBlock();
        EXPECT_EQ(address(IN), in);
        EXPECT_EQ(address(OUT), out);
        const std::vector<float> fed = g.engine().samples(IN, block), made = g.engine().samples(OUT, block);
        ASSERT_EQ(made.size(), static_cast<std::size_t>(block));
        for (int32_t k = 0; k < block; ++k) {
            ASSERT_EQ(made[k], fed[k]) << "block " << block << ", sample " << k; // gain 1
        }
        got.insert(got.end(), made.begin(), made.end());
    }
    // A block size past the longest block runs blocks of the longest block.
    g.session->setBlockSize(100000);
    EXPECT_EQ(g.session->audio().blockFrames(), modhost::AudioInstance::kMaxBlockFrames);
    g.expectNoFaults();
}

TEST(AudioEngine, AudioOnlyPinsStayOffTheUserInterfaceSideAndBothSidesHearSharedOnes) {
    GainSession g;
    g.trace.clear();
    g.session->gui().setFloat(MUTE, 1.0f);
    g.session->gui().setFloat(GAIN, 0.5f);
    g.engine().feed(IN, modhost::constantSignal(1.0f));
    const auto calls = [&g](modhost::Side side, modhost::CallKind kind) {
        std::vector<std::pair<int32_t, intptr_t>> out; // (opcode or status, index or pin)
        for (const modhost::CallRecord &r : g.trace.records()) {
            if (r.side == side && r.kind == kind) {
                out.emplace_back(kind == modhost::CallKind::Event ? r.index : r.opcode,
                                 kind == modhost::CallKind::Event ? r.word : r.index);
            }
        }
        return out;
    };
    EXPECT_EQ(calls(modhost::Side::Gui, modhost::CallKind::Dispatch),
              (std::vector<std::pair<int32_t, intptr_t>>{{GDM_PIN_VALUE_CHANGED, GAIN}}));
    // Between blocks nothing reaches the audio side yet: the buffers still hold the last block.
    EXPECT_THAT(calls(modhost::Side::Audio, modhost::CallKind::Event), ::testing::IsEmpty());
    g.engine().runBlock(16);
    // At the block's first sample, in the order they were made: both changes as one-off statuses
    // of event type 0, then the feed's stream status.
    EXPECT_EQ(calls(modhost::Side::Audio, modhost::CallKind::Event),
              (std::vector<std::pair<int32_t, intptr_t>>{
                  {modhost::kStreamOneOff, MUTE}, {modhost::kStreamOneOff, GAIN}, {modhost::kStreamStatic, IN}}));
    for (int k = 0; k < 16; ++k) {
        ASSERT_EQ(g.engine().samples(OUT, 16)[k], 0.0f); // muted
    }
    // Each change between blocks is told with the value it made: the second rising edge unmutes.
    g.session->gui().setFloat(MUTE, 0.0f);
    g.session->gui().setFloat(MUTE, 1.0f);
    g.engine().runBlock(16);
    EXPECT_EQ(g.engine().samples(OUT, 1)[0], 0.5f);
    g.expectNoFaults();
}

TEST(AudioEngine, AValueChangedWhileTheAudioSideIsClosedReachesTheNextInstance) {
    GainSession g;
    g.session->closeAudio();
    g.session->gui().setFloat(GAIN, 0.5f); // no variable to write: the instance is gone
    g.session->restart();
    g.engine().feed(IN, modhost::constantSignal(1.0f));
    g.engine().runBlock(4);
    EXPECT_EQ(g.engine().samples(OUT, 4)[3], 0.5f);
    g.expectNoFaults();
}

TEST(AudioEngine, StreamStatusesGoBothWays) {
    GainSession g;
    // The gain module answers a static input with a static output, and a changing one with a
    // changing output, through Send of its output pin.
    g.engine().feed(IN, modhost::sineSignal(100.0, 48000.0));
    EXPECT_EQ(g.engine().streamStatus(IN), modhost::kStreamChanging);
    g.engine().runBlock(8); // the status reaches the module at the block's first sample
    EXPECT_EQ(g.engine().streamStatus(OUT), modhost::kStreamChanging);
    g.engine().feed(IN, modhost::constantSignal(0.5f));
    EXPECT_EQ(g.engine().streamStatus(IN), modhost::kStreamStatic);
    g.engine().runBlock(8);
    EXPECT_EQ(g.engine().streamStatus(OUT), modhost::kStreamStatic);
    EXPECT_EQ(modhost::streamStatusName(2), "changing");
    EXPECT_EQ(modhost::streamStatusName(7), "status 7");
}

TEST(AudioEngine, AFeedChangedInsideABlockFeedsTheRestOfIt) {
    GainSession g;
    g.engine().at(10, [&] { g.engine().feed(IN, modhost::constantSignal(0.75f)); });
    g.engine().runBlock(32);
    const std::vector<float> out = g.engine().samples(OUT, 32);
    for (int k = 0; k < 32; ++k) {
        ASSERT_EQ(out[k], k < 10 ? 0.0f : 0.75f) << k;
    }
    // The figures of that block.
    const modhost::SampleStats s = g.engine().stats(OUT);
    EXPECT_EQ(s.count, 32u);
    EXPECT_EQ(s.peak, 0.75f);
    EXPECT_NEAR(s.rms(), std::sqrt(22.0 * 0.75 * 0.75 / 32.0), 1e-9);
}

TEST(AudioEngine, SignalsAreTheSameInPiecesAsWhole) {
    struct Case {
        const char *name;
        std::function<std::unique_ptr<modhost::Signal>()> make;
    };
    const Case cases[] = {{"sine", [] { return modhost::sineSignal(997.0, 44100.0); }},
                          {"noise", [] { return modhost::noiseSignal(42); }},
                          {"impulse", [] { return modhost::impulseSignal(); }}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> whole(1000), pieces(1000);
        c.make()->fill(modhost::SignalOut(whole.data(), 1000));
        auto signal = c.make();
        for (int32_t at = 0, step = 1; at < 1000; at += step, step = step * 2 + 1) {
            signal->fill(modhost::SignalOut(pieces.data() + at, std::min(step, 1000 - at)));
        }
        EXPECT_EQ(whole, pieces);
        for (float x : whole) {
            ASSERT_TRUE(x >= -1.0f && x <= 1.0f);
        }
    }
    std::vector<float> impulse(4);
    modhost::impulseSignal()->fill(modhost::SignalOut(impulse.data(), 4));
    EXPECT_EQ(impulse, (std::vector<float>{1, 0, 0, 0}));
    std::vector<float> a(64), b(64);
    modhost::noiseSignal(1)->fill(modhost::SignalOut(a.data(), 64));
    modhost::noiseSignal(2)->fill(modhost::SignalOut(b.data(), 64));
    EXPECT_NE(a, b);
}

} // namespace
