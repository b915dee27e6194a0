// The plot's envelope of a signal, and the picture drawn from it (or the message of a build
// without a PNG writer).
#include "media/SignalPlot.h"

#if defined(TEXTSTASH_HAVE_PLOTS)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using modhost::SignalEnvelope;

TEST(SignalEnvelope, HoldsLowAndHighOfEachColumnAcrossBlocks) {
    // 8 frames of 2 channels into 4 columns: two frames a column, added as blocks of 3, 1 and 4.
    const std::vector<float> samples = {0.1f, -1, 0.5f, -2, /**/ -0.3f, 3, 0.2f, 4, /**/ 0, 0, 0, 0, /**/ 1, 5, -1, 6};
    SignalEnvelope e("input", 2, 8, 4);
    e.add(samples.data(), 3);
    e.add(samples.data() + 6, 1);
    e.add(samples.data() + 8, 4);
    EXPECT_EQ(e.frames(), 8);
    const float low0[] = {0.1f, -0.3f, 0, -1}, high0[] = {0.5f, 0.2f, 0, 1};
    const float low1[] = {-2, 3, 0, 5}, high1[] = {-1, 4, 0, 6};
    for (int x = 0; x < 4; ++x) {
        EXPECT_TRUE(e.seen(0, x));
        EXPECT_EQ(e.low(0, x), low0[x]) << x;
        EXPECT_EQ(e.high(0, x), high0[x]) << x;
        EXPECT_EQ(e.low(1, x), low1[x]) << x;
        EXPECT_EQ(e.high(1, x), high1[x]) << x;
    }
}

TEST(SignalEnvelope, LeavesOutSamplesThatAreNotFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<float> samples = {nan, inf, -inf, 0.25f};
    SignalEnvelope e("output", 1, 4, 2);
    e.add(samples.data(), 4);
    EXPECT_EQ(e.notFinite(), 3);
    EXPECT_FALSE(e.seen(0, 0));
    ASSERT_TRUE(e.seen(0, 1));
    EXPECT_EQ(e.low(0, 1), 0.25f);
    EXPECT_EQ(e.high(0, 1), 0.25f);
}

TEST(SignalPlot, DrawsAPngOrSaysWhyNot) {
    std::vector<float> sine(4800);
    for (std::size_t i = 0; i < sine.size(); ++i) {
        sine[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.05));
    }
    SignalEnvelope in("input", 1, 4800, 300), out("output", 1, 4800, 300);
    in.add(sine.data(), 4800);
    for (float &v : sine) {
        v *= 2.5f; // beyond full scale: the strip widens
    }
    out.add(sine.data(), 4800);
    const std::string path = std::string(TEXTSTASH_TEST_OUTPUT) + "/plot.png";
    std::string error;
    const bool drawn = modhost::drawSignalPlot(path, {&in, &out}, 48000, {}, error);
    if (!modhost::signalPlotsAvailable()) {
        EXPECT_FALSE(drawn);
        EXPECT_NE(error.find("built without"), std::string::npos) << error;
        return;
    }
    ASSERT_TRUE(drawn) << error;
    std::ifstream png(path, std::ios::binary);
    char head[8] = {};
    png.read(head, 8);
    EXPECT_EQ(std::string(head, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(
        modhost::drawSignalPlot(std::string(TEXTSTASH_TEST_OUTPUT) + "/no/such/plot.png", {&in}, 48000, {}, error));
    EXPECT_EQ(error.rfind("cannot write ", 0), 0u) << error;
}

TEST(SignalEnvelope, ColumnsOfAnyWidthTakeEachFrameOnce) {
    // 10 frames into 4 columns (2 or 3 frames each) and 3 frames into 5 columns (some empty),
    // added a frame at a time: frame f holds f.
    struct Case {
        int64_t frames;
        int columns;
    };
    for (const Case c : {Case{10, 4}, Case{3, 5}, Case{7, 1}}) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames into " + std::to_string(c.columns) + " columns");
        SignalEnvelope e("input", 1, c.frames, c.columns);
        for (int64_t f = 0; f < c.frames; ++f) {
            const float v = static_cast<float>(f);
            e.add(&v, 1);
        }
        int64_t covered = 0;
        for (int x = 0; x < c.columns; ++x) {
            if (!e.seen(0, x)) {
                continue;
            }
            // the column's frames are low..high, each in the column that f * columns / frames names
            for (auto f = static_cast<int64_t>(e.low(0, x)); f <= static_cast<int64_t>(e.high(0, x)); ++f) {
                EXPECT_EQ(f * c.columns / c.frames, x) << "frame " << f;
                ++covered;
            }
        }
        EXPECT_EQ(covered, c.frames);
    }
}

TEST(SignalMarks, EachColumnOnceAndFramesPastTheEndInTheLast) {
    modhost::SignalMarks marks(1000, 10);
    for (const uint64_t frame : {0u, 99u, 100u, 550u, 559u, 999u, 5000u}) {
        marks.mark(frame);
    }
    EXPECT_EQ(marks.columns(), (std::vector<int>{0, 1, 5, 9}));
}

#if defined(TEXTSTASH_HAVE_PLOTS)
// The picture as an author reads it: the channels of one signal on one scale (a quiet channel
// looks quiet beside a loud one), the difference on its own, and the marks of `at` commands.
TEST(SignalPlot, ChannelsShareTheirSignalsScaleAndMarksShow) {
    constexpr int kFrames = 4000, kColumns = 200;
    std::vector<float> loud_and_quiet(2 * kFrames), tiny(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const float s = static_cast<float>(std::sin(i * 0.3));
        loud_and_quiet[2 * i] = s;
        loud_and_quiet[2 * i + 1] = 0.1f * s;
        tiny[i] = 1e-4f * s;
    }
    SignalEnvelope out("output", 2, kFrames, kColumns), difference("difference", 1, kFrames, kColumns);
    out.add(loud_and_quiet.data(), kFrames);
    difference.add(tiny.data(), kFrames);
    difference.scaleToPeak();
    const std::string path = std::string(TEXTSTASH_TEST_OUTPUT) + "/plot_scales.png";
    std::string error;
    ASSERT_TRUE(modhost::drawSignalPlot(path, {&out, &difference}, 8000, {50}, error)) << error;
    int width = 0, height = 0, components = 0;
    unsigned char *pixels = stbi_load(path.c_str(), &width, &height, &components, 3);
    ASSERT_NE(pixels, nullptr);
    // Pixels of one column of strip k drawn in the signal's colour (neither grey, black, white
    // nor the marks' green), and whether the marks' green is there.
    constexpr int kLeft = 64, kStrip = 130, kGap = 22;
    const auto at = [&](int x, int y) { return pixels + (static_cast<std::size_t>(y) * width + x) * 3; };
    const auto signalPixels = [&](int strip, int x) {
        int count = 0;
        for (int y = strip * (kStrip + kGap) + kGap; y < (strip + 1) * (kStrip + kGap); ++y) {
            const unsigned char *p = at(kLeft + x, y);
            count += p[0] != p[1] && !(p[0] == 0 && p[1] == 150) ? 1 : 0;
        }
        return count;
    };
    const auto marked = [&](int strip, int x) {
        for (int y = strip * (kStrip + kGap) + kGap; y < (strip + 1) * (kStrip + kGap); ++y) {
            if (at(kLeft + x, y)[0] == 0 && at(kLeft + x, y)[1] == 150) {
                return true;
            }
        }
        return false;
    };
    const int loud = signalPixels(0, 100), quiet = signalPixels(1, 100), diff = signalPixels(2, 100);
    EXPECT_GT(loud, 100);
    EXPECT_LT(quiet, loud / 5) << "the quiet channel is drawn on the loud one's scale";
    EXPECT_GT(quiet, 0);
    EXPECT_GT(diff, 100) << "the difference fills its strip on a scale of its own";
    for (int strip = 0; strip < 3; ++strip) {
        EXPECT_TRUE(marked(strip, 50)) << "strip " << strip;
        EXPECT_FALSE(marked(strip, 120)) << "strip " << strip;
    }
    stbi_image_free(pixels);
}
#endif

} // namespace
