// The render test's own side: it writes the input signals and the session that sets GAIN, and
// checks what `modhost render` made of them against the output it works out itself from the
// module's rules (AudioModule.h): each output sample is its input sample times the gain, and a
// change of GAIN ramps in a straight line over 10 ms of samples from the gain of the moment.
//
//   @NAME@_signal write              input_<rate>.wav for each rate, and gain.modhost
//   @NAME@_signal check <rate> OUT...  every OUT (one render each) against the reference, and all
//                                      of them the same, bit for bit (block sizes differ)
//
// Files are read and written in the working folder.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kChannels = 2;
constexpr int32_t kFrames = 20000;
const int kRates[] = {44100, 96000};
constexpr double kPi = 3.14159265358979323846;

// What the session does to GAIN, at which frame (counted from the first).
struct Change {
    int32_t frame;
    const char *value;
};
const Change kChanges[] = {
    {2000, "0.25"}, // down
    {6000, "-2"},   // through 0 to a negative gain
    {6200, "0.5"},  // before the ramp ended: a new ramp from where the last one was
    {12000, "nan"}, // no gain: the gain stays
    {14000, "100"}, // beyond the largest gain: 16
};

float inputSample(int channel, int32_t frame, int rate) {
    const double t = static_cast<double>(frame) / rate;
    return channel == 0 ? static_cast<float>(0.5 * std::sin(2.0 * kPi * 440.0 * t))
                        : static_cast<float>(0.25 * std::sin(2.0 * kPi * 1000.0 * t) + 0.125);
}

std::string inputName(int rate) { return "input_" + std::to_string(rate) + ".wav"; }

// The output the module's rules give: interleaved frames.
std::vector<float> reference(int rate) {
    const int32_t ramp = std::max(1, static_cast<int32_t>(std::lround(rate * 0.01)));
    std::vector<float> out;
    float gain = 1.0f, from = 1.0f, to = 1.0f;
    int32_t done = ramp; // no ramp running
    std::size_t next = 0;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        if (next < std::size(kChanges) && kChanges[next].frame == frame) {
            const double value = std::strtod(kChanges[next].value, nullptr);
            if (!std::isnan(value)) {
                from = gain;
                to = static_cast<float>(std::fmax(-16.0, std::fmin(value, 16.0)));
                done = 0;
            }
            ++next;
        }
        if (done < ramp) {
            ++done;
            gain = done == ramp ? to : from + (to - from) * (static_cast<float>(done) / static_cast<float>(ramp));
        }
        for (int c = 0; c < kChannels; ++c) {
            out.push_back(inputSample(c, frame, rate) * gain);
        }
    }
    return out;
}

void put(std::string &bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

uint32_t get(const std::string &bytes, std::size_t at, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// A WAV file of 32-bit float samples.
bool writeWav(const std::string &name, int rate, const std::vector<float> &samples) {
    const auto data = static_cast<uint32_t>(samples.size() * 4);
    std::string bytes = "RIFF";
    put(bytes, 36 + data, 4);
    bytes += "WAVEfmt ";
    put(bytes, 16, 4);
    put(bytes, 3, 2); // IEEE float
    put(bytes, kChannels, 2);
    put(bytes, static_cast<uint32_t>(rate), 4);
    put(bytes, static_cast<uint32_t>(rate * kChannels * 4), 4);
    put(bytes, kChannels * 4, 2);
    put(bytes, 32, 2);
    bytes += "data";
    put(bytes, data, 4);
    for (const float s : samples) {
        uint32_t bits = 0;
        std::memcpy(&bits, &s, 4);
        put(bytes, bits, 4);
    }
    std::ofstream file(name, std::ios::binary);
    file << bytes;
    return static_cast<bool>(file.flush());
}

// The samples of a WAV file of 32-bit floats with kChannels channels, or why it is not one.
bool readWav(const std::string &name, std::vector<float> &samples, std::string &problem) {
    std::ifstream file(name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        problem = "not a WAV file";
        return false;
    }
    bool format_seen = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = get(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        if (size > bytes.size() - body) {
            problem = "chunk " + id + " is cut short";
            return false;
        }
        if (id == "fmt " && size >= 16) {
            const uint32_t format = get(bytes, body, 2);
            if ((format != 3 && format != 0xfffe) || get(bytes, body + 2, 2) != kChannels ||
                get(bytes, body + 14, 2) != 32) {
                problem = "not 2 channels of 32-bit floats";
                return false;
            }
            format_seen = true;
        } else if (id == "data" && format_seen) {
            samples.resize(size / 4);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const uint32_t bits = get(bytes, body + 4 * i, 4);
                std::memcpy(&samples[i], &bits, 4);
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    problem = "no format and data chunks";
    return false;
}

int write() {
    for (const int rate : kRates) {
        std::vector<float> samples;
        for (int32_t frame = 0; frame < kFrames; ++frame) {
            for (int c = 0; c < kChannels; ++c) {
                samples.push_back(inputSample(c, frame, rate));
            }
        }
        if (!writeWav(inputName(rate), rate, samples)) {
            std::cerr << "cannot write " << inputName(rate) << '\n';
            return 1;
        }
    }
    std::ofstream script("gain.modhost");
    script << "# GAIN's changes, made by @NAME@_signal (the test works out the output from the same list)\n";
    for (const Change &c : kChanges) {
        script << "at " << c.frame << " set GAIN " << c.value << '\n';
    }
    return script.flush() ? 0 : 1;
}

int check(int rate, int count, char **outputs) {
    const std::vector<float> expected = reference(rate);
    std::vector<float> first;
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        std::vector<float> samples;
        std::string problem;
        if (!readWav(outputs[i], samples, problem)) {
            std::cerr << outputs[i] << ": " << problem << '\n';
            return 1;
        }
        if (samples.size() != expected.size()) {
            std::cerr << outputs[i] << ": " << samples.size() / kChannels << " frames, expected " << kFrames << '\n';
            return 1;
        }
        for (std::size_t s = 0; s < samples.size(); ++s) {
            const float tolerance = 1e-6f * std::fmax(1.0f, std::fabs(expected[s]));
            if (!(std::fabs(samples[s] - expected[s]) <= tolerance) && ++failures <= 10) {
                std::cerr << outputs[i] << ": frame " << s / kChannels << " channel " << s % kChannels << " is "
                          << samples[s] << ", expected " << expected[s] << '\n';
            }
        }
        if (i == 0) {
            first = samples;
        } else if (std::memcmp(first.data(), samples.data(), samples.size() * sizeof(float)) != 0) {
            std::cerr << outputs[i] << " differs from " << outputs[0]
                      << " (another block size, the same samples expected bit for bit)\n";
            ++failures;
        }
    }
    if (failures != 0) {
        return 1;
    }
    std::cout << count << " renders at " << rate << " Hz match the reference and each other\n";
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "write") == 0) {
        return write();
    }
    if (argc >= 4 && std::strcmp(argv[1], "check") == 0) {
        return check(std::atoi(argv[2]), argc - 3, argv + 3);
    }
    std::cerr << "usage: " << argv[0] << " write | check RATE OUT.wav...\n";
    return 2;
}
