// The trace's text of a float read back by the script's number reader: every float comes back
// exactly, so two different floats never show alike.
#include "script/Numbers.h"
#include "trace/TraceFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(TraceFormat, EveryFloatReadsBackFromItsTextSoDifferentFloatsNeverLookAlike) {
    // A stride through all 2^32 bit patterns, and the neighbours of a few values where a short
    // format shows two floats alike.
    std::vector<uint32_t> patterns;
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 65521) {
        patterns.push_back(static_cast<uint32_t>(bits));
    }
    for (float f : {1.0f, 100.0f, 44100.0f, 1e-38f, 3.4e38f}) {
        uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        for (uint32_t d = 0; d < 4; ++d) {
            patterns.push_back(b + d);
            patterns.push_back(b - d);
        }
    }
    for (uint32_t bits : patterns) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        const std::string text = modhost::floatText(value);
        float back = 0.0f;
        ASSERT_EQ(modhost::parseFloat(text, back), modhost::NumberStatus::Ok) << text;
        if (std::isnan(value)) {
            EXPECT_TRUE(std::isnan(back)) << text;
            EXPECT_EQ(std::signbit(back), std::signbit(value)) << text;
        } else {
            uint32_t back_bits;
            std::memcpy(&back_bits, &back, sizeof back_bits);
            ASSERT_EQ(back_bits, bits) << text;
        }
    }
}

} // namespace
