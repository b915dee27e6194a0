// The plot's envelope of a signal, and the picture drawn from it (or the message of a build
// without cairo).
#include "platform/SignalPlot.h"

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
    const bool drawn = modhost::drawSignalPlot(path, {&in, &out}, 48000, error);
    if (!modhost::signalPlotsAvailable()) {
        EXPECT_FALSE(drawn);
        EXPECT_NE(error.find("without cairo"), std::string::npos) << error;
        return;
    }
    ASSERT_TRUE(drawn) << error;
    std::ifstream png(path, std::ios::binary);
    char head[8] = {};
    png.read(head, 8);
    EXPECT_EQ(std::string(head, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(modhost::drawSignalPlot(std::string(TEXTSTASH_TEST_OUTPUT) + "/no/such/plot.png", {&in}, 48000, error));
    EXPECT_EQ(error.rfind("cannot write ", 0), 0u) << error;
}

} // namespace
