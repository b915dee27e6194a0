/*
 * Compares a rendered sound file with a reference, sample by sample, words the result, or replaces
 * the reference with the render. The comparison fills a SoundComparison that reportComparison()
 * turns into text. Both files are read in step, in chunks, so their length does not decide how
 * much memory the comparison takes, while updateReference() holds the whole file at once.
 */
#include "commands/RenderCompare.h"

#include "media/SoundFileChunks.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "trace/TraceFormat.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

namespace modhost {

namespace {

std::string plural(int64_t n, const char *word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// Nine significant digits tell any two 32-bit floats apart, so a tolerance of 0.1f shows as
// 0.100000001.
std::string numberText(double value) {
    if (std::isinf(value)) {
        return "infinite (a NaN against a number)";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

} // namespace

// Answers false only when a file cannot be opened or read, with `error` saying why. Files of
// different shape still answer true, with `mismatch` set and no samples compared; the first of
// frames, channels and rate to differ is the one told.
bool compareSoundFiles(const std::string &out, const std::string &reference, double tolerance,
                       std::optional<SignalEnvelope> *difference, int plot_columns, SoundComparison &result,
                       std::string &error) {
    result = SoundComparison{};
    const std::unique_ptr<SoundFileReader> got = SoundFileReader::open(out, error);
    if (!got) {
        return false;
    }
    const std::unique_ptr<SoundFileReader> want = SoundFileReader::open(reference, error);
    if (!want) {
        return false;
    }
    result.frames = got->frames();
    result.channels = got->channels();
    result.rate = got->sampleRate();
    if (got->frames() != want->frames()) {
        result.mismatch =
            "the reference holds " + plural(want->frames(), "frame") + ", the output " + plural(got->frames(), "frame");
    } else if (got->channels() != want->channels()) {
        result.mismatch = "the reference holds " + plural(want->channels(), "channel") + ", the output " +
                          plural(got->channels(), "channel");
    } else if (got->sampleRate() != want->sampleRate()) {
        result.mismatch = "the reference's rate is " + std::to_string(want->sampleRate()) + " Hz, the output's " +
                          std::to_string(got->sampleRate()) + " Hz";
    }
    if (!result.mismatch.empty()) {
        return true;
    }
    // Made only once the shapes agree, so after a mismatch the caller's optional is left as it
    // was.
    if (difference) {
        difference->emplace("difference, output - reference", result.channels, result.frames, plot_columns);
    }
    ChunkedSoundReader got_chunks(*got), want_chunks(*want);
    std::vector<float> diff(difference ? static_cast<std::size_t>(kSoundChunkFrames) * result.channels : 0);
    const auto channels = static_cast<std::size_t>(result.channels);
    for (int64_t done = 0; done < result.frames;) {
        const auto frames = static_cast<int32_t>(std::min<int64_t>(kSoundChunkFrames, result.frames - done));
        const float *a = got_chunks.next(frames, error);
        // The reference is not read after a failed read of the output, so `error` keeps the first
        // problem.
        const float *b = a ? want_chunks.next(frames, error) : nullptr;
        if (!b) {
            return false;
        }
        const std::size_t n = static_cast<std::size_t>(frames) * channels;
        for (std::size_t i = 0; i < n; ++i) {
            const bool a_nan = std::isnan(a[i]), b_nan = std::isnan(b[i]);
            double d = 0.0;
            // A NaN on one side only is infinitely far off and so beyond any finite tolerance; a
            // NaN on both sides counts as equal, with d left at 0.
            if (a_nan != b_nan) {
                d = std::numeric_limits<double>::infinity();
            } else if (!a_nan && a[i] != b[i]) {
                // Equal infinities are the same sample; any other pair differs by its distance.
                d = std::fabs(static_cast<double>(a[i]) - static_cast<double>(b[i]));
                if (std::isnan(d)) {
                    d = std::numeric_limits<double>::infinity();
                }
            }
            // Being strict, this keeps the earliest of equally large differences, and leaves
            // `frame` as reset when no sample differs. In stereo, i = 7 is frame done + 3, channel
            // 1.
            if (d > result.largest) {
                result.largest = d;
                result.frame = done + static_cast<int64_t>(i / channels);
                result.channel = static_cast<int>(i % channels);
            }
            // A difference of exactly the tolerance still passes; with a tolerance of 0 every
            // differing sample counts.
            if (d > tolerance) {
                ++result.beyond;
            }
            if (difference) {
                // A NaN on either side is plotted as 0, though it may have counted as a difference
                // above.
                diff[i] = a_nan || b_nan ? 0.0f : a[i] - b[i];
            }
        }
        if (difference) {
            (*difference)->add(diff.data(), frames);
        }
        done += frames;
    }
    return true;
}

void reportComparison(const SoundComparison &c, const std::string &out, const std::string &reference, double tolerance,
                      std::ostream &to) {
    to << "modhost render: " << displayText(out) << " against " << displayText(reference) << ": ";
    if (!c.mismatch.empty()) {
        to << "they cannot be compared: " << c.mismatch << '\n';
        return;
    }
    // A negative frame means no sample differed at all, which is stricter than all being within
    // the tolerance.
    if (c.frame < 0) {
        to << "the same, sample for sample (" << plural(c.frames, "frame") << " of " << plural(c.channels, "channel")
           << ")\n";
        return;
    }
    char time[32];
    // Frame 24000 at 48000 Hz gives 0.500000 s.
    std::snprintf(time, sizeof time, "%.6f", static_cast<double>(c.frame) / c.rate);
    to << "largest difference " << numberText(c.largest) << " at frame " << c.frame << ", channel " << c.channel + 1
       << " (" << time << " s); ";
    if (c.beyond == 0) {
        to << "none of the " << c.frames * c.channels << " samples beyond the tolerance " << numberText(tolerance)
           << '\n';
    } else {
        to << c.beyond << " of the " << c.frames * c.channels << " samples beyond the tolerance "
           << numberText(tolerance) << '\n';
    }
}

bool updateReference(const std::string &out, const std::string &reference, std::string &error) {
    std::ifstream in(filePath(out), std::ios::binary);
    std::ostringstream bytes;
    // Inserting a buffer that yields no characters sets the stream's fail bit, so an empty output
    // file is refused below just like one that did not open.
    bytes << in.rdbuf();
    if (!in.is_open() || !bytes) {
        error = "cannot read " + out + " to write the reference from it";
        return false;
    }
    return writeFileAtomically(reference, bytes.str(), error);
}

} // namespace modhost
