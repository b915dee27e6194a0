// RenderCompare: a render's output against a reference file, sample for sample (a null test).
// `modhost render ... --compare REF.wav [--tolerance T]` reads OUT back once it is written, so
// what is compared is what OUT holds (in its own sample format), and tells the largest
// difference, where it lies and how many samples lie beyond the tolerance.
// `--compare-update` writes REF from OUT instead, for a render its author has checked.
#ifndef MODHOST_COMMANDS_RENDERCOMPARE_H
#define MODHOST_COMMANDS_RENDERCOMPARE_H

#include "media/SignalPlot.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace modhost {

struct SoundComparison {
    // Empty when the files have the same frames, channels and rate; else what differs, in words,
    // and no sample was compared.
    std::string mismatch;
    int64_t frames = 0;
    int channels = 0;
    int rate = 0;
    double largest = 0.0; // |OUT - REF| at its largest; infinite where one is NaN and the other not
    int64_t frame = -1;   // where it lies (the first place), -1 when every sample is the same
    int channel = -1;
    int64_t beyond = 0; // samples whose difference is beyond the tolerance
    bool failed() const { return !mismatch.empty() || beyond > 0; }
};

// Compares the files at `out` and `reference`; false with a message when either cannot be read.
// `difference`, when given, gathers OUT - REF for a plot (sized here).
bool compareSoundFiles(const std::string &out, const std::string &reference, double tolerance,
                       std::optional<SignalEnvelope> *difference, int plot_columns, SoundComparison &result,
                       std::string &error);

// One line: "OUT against REF: ..." with the largest difference, its frame, channel and time, and
// the count beyond the tolerance.
void reportComparison(const SoundComparison &c, const std::string &out, const std::string &reference, double tolerance,
                      std::ostream &to);

// Writes the file at `reference` anew as a copy of `out`; false with a message.
bool updateReference(const std::string &out, const std::string &reference, std::string &error);

} // namespace modhost

#endif
