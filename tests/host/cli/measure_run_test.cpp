// `modhost bench` and `modhost response` on modules whose answers the tests know
// (tests/modules/fixtures/measured_modules.cpp), through the whole program. No test here asserts a
// time: only ratios of work that differs by a known factor, and the structure of a run.
#include "media/ResponsePlot.h"
#include "modhost_in_process.h"
#include "probes/FloatFlags.h"
#include "test_files.h"

#if defined(TEXTSTASH_HAVE_PLOTS)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#endif

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <memory>

using ::testing::HasSubstr;

namespace {

constexpr double kPi = 3.14159265358979323846;

using Outcome = testing_support::ModhostOutcome;
using testing_support::outputPath;

// The function shares its name with the namespace modhost. Both can be used side by side, because
// the lookup of a name before :: passes over functions.
Outcome modhost(std::vector<std::string> args) { return testing_support::runModhost(std::move(args)); }

// Parsing throws if the file is missing, empty or not JSON, so a report that was not written fails
// the test here rather than at a later field.
nlohmann::json readJson(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return nlohmann::json::parse(in);
}

// One library holds all the modules, and --module picks by index: 0 zr_Decay, 1 zr_Work1, 2
// zr_Work4, 3 zr_Biquad, 4 a delay of three samples, 5 a square law. Without --module, index 0 is
// taken. Reordering the library breaks these tests.
const std::string kModules = TEXTSTASH_MEASURED_MODULES;

// The bench.

TEST(Bench, TellsAModuleFromOneDoingFourTimesItsWork) {
    const std::string json = outputPath("bench_work.json");
    // Both sides come from the same library and differ in the module index alone, so the ratio
    // shows the difference in work.
    const Outcome r = modhost({"bench", kModules, "--module", "1", "--against", kModules, "--against-module", "2",
                               "--block", "256", "--seconds", "0.6", "--json", json});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_THAT(r.out, HasSubstr("A zr_Work1"));
    EXPECT_THAT(r.out, HasSubstr("B zr_Work4"));
    EXPECT_THAT(r.out, HasSubstr("the host's own share"));
    const nlohmann::json j = readJson(json);
    EXPECT_EQ(j["command"], "bench");
    EXPECT_EQ(j["against_name"], "zr_Work4");
    // The ratio is B's cost over A's, so it should lie near 4. The range of 3 to 5 leaves room for
    // the noise of a busy machine, and the low and high bounds must enclose the reported value.
    const double ratio = j["ratio"];
    EXPECT_GE(ratio, 3.0);
    EXPECT_LE(ratio, 5.0);
    EXPECT_LE(j["ratio_low"].get<double>(), ratio);
    EXPECT_GE(j["ratio_high"].get<double>(), ratio);
    // One block size with three inputs gives three results, and the loop below relies on their
    // order.
    ASSERT_EQ(j["results"].size(), 3u);
    const char *inputs[] = {"silence", "noise", "after-burst"};
    for (std::size_t k = 0; k < 3; ++k) {
        const nlohmann::json &c = j["results"][k];
        EXPECT_EQ(c["input"], inputs[k]);
        EXPECT_EQ(c["block"], 256);
        EXPECT_GE(c["repetitions"].get<int>(), 5);
        EXPECT_GE(c["ratio"].get<double>(), 3.0) << c;
        EXPECT_LE(c["ratio"].get<double>(), 5.0) << c;
        // The host's loop around a call is measured, and small beside 8192 multiply-adds.
        EXPECT_GT(c["host_ns_per_call"].get<double>(), 0.0);
        EXPECT_LT(c["host_share"].get<double>(), 0.25) << c;
        // Null stands for no block with subnormal arithmetic; a number would be the block where it
        // was first found.
        EXPECT_TRUE(c["subnormal_block"].is_null());
    }
    EXPECT_TRUE(j["subnormal_arithmetic"].empty());
}

TEST(Bench, FindsSubnormalArithmeticThatNoOutputShowsAndPassesTheFlushedState) {
    // The finding rests on the processor's flags and not on the output, so where they cannot be
    // read there is nothing to test.
    if (!modhost::denormalFlagsReadable()) {
        GTEST_SKIP() << "this processor's denormal-operand flags cannot be read";
    }
    const std::string json = outputPath("bench_decay.json");
    // --block is given twice, and each size runs all three inputs, which makes the six results
    // counted below.
    const Outcome r = modhost(
        {"bench", kModules, "--module", "0", "--block", "16", "--block", "4096", "--seconds", "0.05", "--json", json});
    // Subnormal arithmetic fails the run with status 1 although no expectation was given.
    EXPECT_EQ(r.status, 1) << r.err << r.out;
    EXPECT_THAT(r.out, HasSubstr("subnormal arithmetic: zr_Decay (module 0 of"));
    EXPECT_THAT(r.out, HasSubstr("computed on subnormal numbers in silence after a burst at blocks of 16, first in "
                                 "block "));
    const nlohmann::json j = readJson(json);
    ASSERT_EQ(j["results"].size(), 6u);
    // The state decays from the burst at 0.9 a sample: about 830 samples to the subnormal range.
    for (const nlohmann::json &c : j["results"]) {
        // Only the silence after a burst leaves a state that decays through the subnormal range,
        // so that input must report a block and the other two must not.
        if (c["input"] == "after-burst") {
            ASSERT_FALSE(c["subnormal_block"].is_null()) << c;
            // Blocks count from 1, so the first frame is (block - 1) * size. At 0.9 a sample, full
            // scale falls below 1.18e-38 after about 829 samples; with blocks of 16 that is block
            // 52, which starts at frame 51 * 16 = 816. With blocks of 4096 it is block 1, frame 0.
            const int64_t first_frame = (c["subnormal_block"].get<int64_t>() - 1) * c["block"].get<int64_t>();
            EXPECT_LE(first_frame, 900) << c;
        } else {
            EXPECT_TRUE(c["subnormal_block"].is_null()) << c; // silence from rest, and noise, stay normal
        }
    }
    // One entry for each of the two block sizes.
    EXPECT_EQ(j["subnormal_arithmetic"].size(), 2u);

    // The same module runs again with its FLUSH pin set by a script. It must now pass with status
    // 0, which shows that the finding follows the arithmetic and not the module's name or input.
    const std::string flush = testing_support::writeOutputFile("flush.modhost", "set FLUSH 1\n");
    const Outcome flushed =
        modhost({"bench", kModules, "--module", "0", "--block", "16", "--seconds", "0.05", "--script", flush});
    EXPECT_EQ(flushed.status, 0) << flushed.err << flushed.out;
    EXPECT_THAT(flushed.out, Not(HasSubstr("subnormal arithmetic")));
}

TEST(Bench, RefusesWhatItCannotRun) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *message;
    };
    // An empty message matches any text, so for --module 99 the status alone is held. The last
    // case names the library itself as the report file, which must be refused before anything is
    // written to it.
    const Case cases[] = {
        {{"bench", kModules, "--block", "0"}, 2, "--block takes a whole number from 1 to 16384"},
        {{"bench", kModules, "--seconds", "-1"}, 2, "--seconds takes a positive number"},
        {{"bench", kModules, "--module", "99"}, 3, ""},
        {{"bench", kModules, "--against", kModules, "--script", "-"}, 2, "give it as a file"},
        {{"bench", kModules, "--json", kModules}, 2, "modhost never writes its inputs"},
    };
    for (const Case &c : cases) {
        const Outcome r = modhost(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
}

// `--json -`: the report is all of standard output (the table goes to standard error), for both
// measuring commands; a picture cannot go there.
TEST(MeasureReports, GoToStandardOutputWithADash) {
    const struct {
        std::vector<std::string> args;
        const char *command;
        const char *table; // a text of the table, now on standard error
    } cases[] = {
        {{"bench", kModules, "--module", "1", "--block", "64", "--seconds", "0.05", "--json", "-"},
         "bench",
         "ns/frame"},
        {{"response", kModules, "--module", "3", "--rate", "48000", "--json", "-"}, "response", "degrees"},
    };
    for (const auto &c : cases) {
        const Outcome r = modhost(c.args);
        EXPECT_EQ(r.status, 0) << c.command << ": " << r.err;
        // With exceptions off, parse returns a discarded value instead of throwing, so the failure
        // can print what was received. Any table text mixed into standard output makes the whole
        // parse fail.
        const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << c.command << ": standard output is not one JSON document:\n" << r.out;
        EXPECT_EQ(j["command"], c.command);
        EXPECT_THAT(r.err, HasSubstr(c.table)) << c.command;
    }
    const Outcome plot = modhost({"response", kModules, "--module", "3", "--plot", "-"});
    EXPECT_EQ(plot.status, 2);
    // The status is 2 in either build, but a build without plots refuses --plot with a different
    // message, so this text is checked where plots exist.
    if (modhost::responsePlotsAvailable()) {
        EXPECT_THAT(plot.err, HasSubstr("the plot is written to a file, not to standard output"));
    }
}

// The response.

// The cookbook's lowpass at 1000 Hz, Q = 1/sqrt(2), as zr_Biquad designs it, at z = e^(i w).
std::complex<double> biquadAt(double hz, double rate) {
    // The cookbook's alpha is sin(w0) / (2Q); with Q = 1/sqrt(2), 2Q is sqrt(2). At a rate of
    // 48000, w0 is about 0.1309.
    const double w0 = 2.0 * kPi * 1000.0 / rate, alpha = std::sin(w0) / std::sqrt(2.0);
    const double b0 = (1.0 - std::cos(w0)) / 2.0, b1 = 1.0 - std::cos(w0), b2 = b0;
    const double a0 = 1.0 + alpha, a1 = -2.0 * std::cos(w0), a2 = 1.0 - alpha;
    // z1 stands for z^-1, a delay of one sample, hence the negative angle; z2 is a delay of two.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / rate), z2 = z1 * z1;
    // The coefficients are not divided by a0, so a0 stays in the denominator. At 0 Hz the gain is
    // 1, and at 1000 Hz it is Q, which is -3.0103 dB, the figure the expectations further down
    // use.
    return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
}

double phaseDifference(double a, double b) {
    // Compares angles in degrees around the circle: 179 and -179 give 358 + 540 = 898, which
    // leaves 178, then -2, so they are 2 apart and not 358. fmod keeps the sign of its argument,
    // so a - b must not be below -540.
    const double d = std::fmod(a - b + 540.0, 360.0) - 180.0;
    return std::fabs(d);
}

TEST(Response, HoldsABiquadToItsAnalyticResponse) {
    const std::string json = outputPath("response_biquad.json");
    const Outcome r = modhost({"response", kModules, "--module", "3", "--rate", "48000", "--json", json});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("zr_Biquad (module 3 of"));
    EXPECT_THAT(r.out, HasSubstr("IN to OUT: latency 0 samples"));
    const nlohmann::json j = readJson(json);
    ASSERT_EQ(j["outputs"].size(), 1u);
    const nlohmann::json &points = j["outputs"][0]["points"];
    // The sweep starts at exactly 10 Hz and must stop short of half the rate, 24000 Hz, yet come
    // close to it.
    EXPECT_EQ(points.front()["hz"], 10.0);
    EXPECT_LT(points.back()["hz"].get<double>(), 24000.0);
    EXPECT_GT(points.back()["hz"].get<double>(), 20000.0);
    int compared = 0;
    for (const nlohmann::json &p : points) {
        const double hz = p["hz"];
        if (hz > 12000.0) {
            continue; // well below half the rate
        }
        const std::complex<double> h = biquadAt(hz, 48000.0);
        EXPECT_NEAR(p["db"].get<double>(), 20.0 * std::log10(std::abs(h)), 0.01) << hz << " Hz";
        // std::arg answers in radians, so it is turned into degrees, and the wrapped difference
        // keeps a phase close to ±180 from counting as a full turn off.
        EXPECT_LT(phaseDifference(p["degrees"], std::arg(h) * 180.0 / kPi), 0.05) << hz << " Hz";
        ++compared;
    }
    // Guards the loop above: a report with few or no points would otherwise pass without comparing
    // anything.
    EXPECT_GT(compared, 60);
}

TEST(Response, ADelayHasItsLatencyAndALinearPhase) {
    const std::string json = outputPath("response_delay.json");
    const Outcome r = modhost({"response", kModules, "--module", "4", "--rate", "48000", "--json", json});
    ASSERT_EQ(r.status, 0) << r.err;
    // The report needs a name of its own, because out refers into it; a reference taken from a
    // temporary would dangle.
    const nlohmann::json report = readJson(json);
    const nlohmann::json &out = report["outputs"][0];
    EXPECT_EQ(out["latency"], 3);
    for (const nlohmann::json &p : out["points"]) {
        const double hz = p["hz"];
        EXPECT_NEAR(p["db"].get<double>(), 0.0, 1e-4) << hz;
        // Three samples of delay turn the phase by -360 * 3 * hz / rate: -180 degrees at 8000 Hz,
        // and -225, the same angle as 135, at 10000 Hz. The delay is therefore expected in the
        // phase as well as in the latency field.
        EXPECT_LT(phaseDifference(p["degrees"], -360.0 * 3.0 * hz / 48000.0), 0.01) << hz;
    }
}

TEST(Response, ExpectationsHoldOrFailTheRun) {
    struct Case {
        std::vector<std::string> expects;
        int status;
        const char *says;
    };
    // Status 0 means each expectation held, 1 that at least one missed, and 2 that one could not
    // be used: 30000 Hz lies above half of 48000, "1000" has no level, and a tolerance of 0 is
    // refused. In the third case -3.0103 is 0.11 dB away from -2.9, outside its 0.05.
    const Case cases[] = {
        {{"1000:-3.0103:0.001", "100:0:0.01"}, 0, "expect 1000 Hz: -3.0103 ± 0.001 dB: OUT is -3.0103 dB: holds"},
        // -12.34 dB at 2 kHz, not -3 within the default 0.1 dB.
        {{"1000:-3.0103:0.001", "2000:-3"}, 1, "expect 2000 Hz: -3 ± 0.1 dB: OUT is -12.3"},
        {{"1000:-2.9:0.05"}, 1, "MISSED"},
        {{"30000:0"}, 2, "at or above half the rate"},
        {{"1000"}, 2, "--expect takes HZ:DB or HZ:DB:TOL"},
        {{"1000:0:0"}, 2, "must be above 0"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"response", kModules, "--module", "3", "--rate", "48000"};
        for (const std::string &e : c.expects) {
            args.push_back("--expect");
            args.push_back(e);
        }
        const Outcome r = modhost(args);
        EXPECT_EQ(r.status, c.status) << c.expects.back() << ": " << r.err;
        // Both streams are searched together, so a case need not say whether its text is a result
        // or an error.
        EXPECT_THAT(r.out + r.err, HasSubstr(c.says));
    }
}

TEST(Response, HarmonicsOfASineThroughASquareLaw) {
    // x + 0.1 x^2 with x = 0.5 sin: a second harmonic of 0.0125, 0.025 of the fundamental.
    const std::string json = outputPath("response_bend.json");
    // -6.0206 dBFS is an amplitude of 0.5, the input level that the figures above assume.
    const Outcome r = modhost({"response", kModules, "--module", "5", "--rate", "48000", "--thd", "1000", "--level",
                               "-6.0206", "--json", json});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out,
                HasSubstr("harmonics of a sine at 1000 Hz, -6.0206 dBFS in: fundamental -6.02 dBFS, H2 -32.0 dB"));
    const nlohmann::json report = readJson(json);
    const nlohmann::json &thd = report["outputs"][0]["thd"];
    EXPECT_NEAR(thd["thd"].get<double>(), 0.025, 1e-4);
    // The list starts at the second harmonic, so entry 0 is H2: 20 * log10(0.025) is about -32.04
    // dB.
    EXPECT_NEAR(thd["harmonics_db"][0].get<double>(), 20.0 * std::log10(0.025), 0.01);
    // A square law makes no harmonic above the second, so H3 and up must be null or below -100 dB.
    // Entry k is harmonic k + 2.
    for (std::size_t k = 1; k < thd["harmonics_db"].size(); ++k) {
        const nlohmann::json &level = thd["harmonics_db"][k];
        EXPECT_TRUE(level.is_null() || level.get<double>() < -100.0) << "H" << k + 2 << " " << level;
    }
}

TEST(Response, PinsAndThePlot) {
    const Outcome no_pin = modhost({"response", kModules, "--in", "NOPE"});
    EXPECT_EQ(no_pin.status, 2);
    EXPECT_THAT(no_pin.err, HasSubstr("--in NOPE: zr_Decay has no sample input of that name"));
    // The first --out is a pin the module has and the second is not, so each name given must be
    // checked, not just the first.
    const Outcome no_out = modhost({"response", kModules, "--out", "OUT", "--out", "NOPE"});
    EXPECT_EQ(no_out.status, 2);
    EXPECT_THAT(no_out.err, HasSubstr("--out NOPE"));

    const std::string plot = outputPath("response_plot.png");
    // A plot left by an earlier run would make the checks below pass or fail for the wrong reason.
    std::remove(plot.c_str());
    const Outcome r = modhost({"response", kModules, "--module", "3", "--rate", "48000", "--plot", plot});
    // A build without the PNG writer must refuse the option and leave no file, and the rest of the
    // test does not apply to it.
    if (!modhost::responsePlotsAvailable()) {
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(
            r.err, HasSubstr("--plot: this modhost was built without stb's PNG writer (libstb-dev) and draws no plot"));
        EXPECT_FALSE(std::ifstream(plot).good());
        return;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    {
        std::ifstream in(plot, std::ios::binary);
        char magic[8] = {};
        in.read(magic, 8);
        // The eight bytes of the PNG signature. Both strings are built with a length, so the
        // comparison covers exactly those bytes.
        EXPECT_EQ(std::string(magic, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    }
#if defined(TEXTSTASH_HAVE_PLOTS)
    // The lowpass at 1 kHz as drawn: in both panels (magnitude above, phase below) the curve lies
    // higher at 100 Hz (-0.0004 dB, -8 degrees) than at 10 kHz (-42.7 dB, -173 degrees).
    int width = 0, height = 0, components = 0;
    // Asking for 3 components makes every pixel three bytes, whatever the file stores, and the
    // index in curveTop relies on that. The deleter hands the memory back to stb.
    const std::unique_ptr<unsigned char, void (*)(void *)> image(
        stbi_load(plot.c_str(), &width, &height, &components, 3), stbi_image_free);
    ASSERT_NE(image, nullptr);
    const unsigned char *pixels = image.get();
    // These numbers repeat the margins and panel height of the drawn plot in pixels, and must
    // change together with it. The second panel starts at 28 + 260 + 34 = 322.
    constexpr int kLeft = 64, kRight = 16, kTop = 28, kPanel = 260, kGap = 34;
    const auto column = [&](double hz) {
        // The frequency axis is logarithmic: 100 Hz lies ln(10) / ln(2400), about 0.30, of the way
        // across, and 10 kHz about 0.89.
        const double across = std::log(hz / 10.0) / std::log(24000.0 / 10.0); // 10 Hz to half the rate
        return kLeft + static_cast<int>(std::lround(across * (width - kLeft - kRight - 1)));
    };
    // The topmost pixel of the curve (coloured: the grid and frame are grey) in a panel's column.
    const auto curveTop = [&](int panel_top, int x) {
        // Searches downwards from the top of the panel and answers the first row whose red, green
        // and blue differ, or -1 if the column is grey throughout.
        for (int y = panel_top; y < panel_top + kPanel; ++y) {
            const unsigned char *p = pixels + (static_cast<std::size_t>(y) * width + x) * 3;
            if (p[0] != p[1] || p[1] != p[2]) {
                return y;
            }
        }
        return -1;
    };
    for (const int panel_top : {kTop, kTop + kPanel + kGap}) {
        const int low = curveTop(panel_top, column(100.0)), high = curveTop(panel_top, column(10000.0));
        ASSERT_GE(low, 0) << "no curve at 100 Hz in the panel at " << panel_top;
        ASSERT_GE(high, 0) << "no curve at 10 kHz in the panel at " << panel_top;
        // Rows count from the top, so a higher point has the smaller number. The margin of 50
        // pixels out of 260 asks for a clear fall, not one of a few pixels.
        EXPECT_LT(low + 50, high) << "the panel at " << panel_top;
    }
#endif
}

} // namespace
