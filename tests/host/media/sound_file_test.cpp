// Sound files through libsndfile: every sample format written and read back, files cut short
// refused, a write that fails or is abandoned leaving no file behind, and files read and written
// in chunks, whatever the pieces asked for.
#include "media/SoundFile.h"
#include "media/SoundFileChunks.h"

#include "leftover_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using modhost::SampleFormat;
using modhost::SoundFileReader;
using modhost::SoundFileWriter;

std::string outputPath(const std::string &name) { return std::string(TEXTSTASH_TEST_OUTPUT) + "/sound_" + name; }

// Interleaved frames that use the whole range: a ramp from -1 to just below 1 on channel 1, its
// negation on channel 2, and a few awkward values.
std::vector<float> testFrames(int frames, int channels) {
    std::vector<float> v(static_cast<std::size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f) {
        const float x = -1.0f + 2.0f * static_cast<float>(f) / static_cast<float>(frames);
        for (int c = 0; c < channels; ++c) {
            v[static_cast<std::size_t>(f) * channels + c] = c % 2 == 0 ? x : -x * 0.5f;
        }
    }
    return v;
}

bool writeFile(const std::string &path, const std::vector<float> &frames, int channels, int rate, SampleFormat format) {
    std::string error;
    auto writer = SoundFileWriter::create(path, channels, rate, format, error);
    EXPECT_TRUE(writer) << error;
    if (!writer) {
        return false;
    }
    const int64_t count = static_cast<int64_t>(frames.size()) / channels;
    // In two pieces, as a render writes block after block.
    EXPECT_TRUE(writer->write(frames.data(), count / 2, error)) << error;
    EXPECT_TRUE(writer->write(frames.data() + (count / 2) * channels, count - count / 2, error)) << error;
    EXPECT_TRUE(writer->commit(error)) << error;
    return true;
}

struct FormatCase {
    SampleFormat format;
    const char *text;
    double step; // the largest rounding of one sample
};

TEST(SoundFile, EverySampleFormatReadsBackWithinItsRounding) {
    const FormatCase cases[] = {
        {SampleFormat::Float32, "32-bit float", 0.0},
        {SampleFormat::Int16, "16-bit integer", 1.0 / 32768},
        {SampleFormat::Int24, "24-bit integer", 1.0 / 8388608},
        {SampleFormat::Int32, "32-bit integer", 1.0 / 16777216}, // a float holds 24 bits of it
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(modhost::sampleFormatName(c.format));
        const std::string path = outputPath(std::string(modhost::sampleFormatName(c.format)) + ".wav");
        const std::vector<float> frames = testFrames(1001, 2);
        ASSERT_TRUE(writeFile(path, frames, 2, 48000, c.format));
        std::string error;
        auto reader = SoundFileReader::open(path, error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->channels(), 2);
        EXPECT_EQ(reader->sampleRate(), 48000);
        EXPECT_EQ(reader->frames(), 1001);
        EXPECT_EQ(reader->formatText(), c.text);
        std::vector<float> back(frames.size());
        ASSERT_TRUE(reader->read(back.data(), 1001, error)) << error;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            ASSERT_LE(std::fabs(static_cast<double>(back[i]) - frames[i]), c.step) << "sample " << i;
        }
        if (c.format == SampleFormat::Float32) {
            EXPECT_EQ(back, frames); // bit for bit
        }
    }
}

TEST(SoundFile, IntegerFormatsClipBeyondFullScale) {
    const std::string path = outputPath("clip.wav");
    const std::vector<float> frames = {2.0f, -3.0f, 0.5f};
    ASSERT_TRUE(writeFile(path, frames, 1, 8000, SampleFormat::Int16));
    std::string error;
    auto reader = SoundFileReader::open(path, error);
    ASSERT_TRUE(reader) << error;
    std::vector<float> back(3);
    ASSERT_TRUE(reader->read(back.data(), 3, error)) << error;
    EXPECT_NEAR(back[0], 1.0, 1.0 / 32768); // not wrapped round to a negative value
    EXPECT_FLOAT_EQ(back[1], -1.0f);
    EXPECT_FLOAT_EQ(back[2], 0.5f);
}

TEST(SoundFile, AFileCutShortIsRefused) {
    const std::string path = outputPath("whole.wav");
    ASSERT_TRUE(writeFile(path, testFrames(1000, 2), 2, 44100, SampleFormat::Int16));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cut inside the data, and cut in the middle of a frame.
    for (std::size_t cut : {std::size_t{1000}, std::size_t{1001}, std::size_t{1}}) {
        SCOPED_TRACE(cut);
        const std::string cut_path = outputPath("cut.wav");
        std::ofstream(cut_path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - cut);
        std::string error;
        EXPECT_FALSE(SoundFileReader::open(cut_path, error));
        EXPECT_NE(error.find("cut short"), std::string::npos) << error;
    }
}

TEST(SoundFile, FilesThatAreNoSoundAreRefusedWithTheirName) {
    const std::string text = outputPath("text.wav");
    std::ofstream(text, std::ios::binary | std::ios::trunc) << "not a sound file at all, only text\n";
    for (const std::string &path : {text, outputPath("missing.wav")}) {
        std::string error;
        EXPECT_FALSE(SoundFileReader::open(path, error));
        EXPECT_EQ(error.rfind("cannot read " + path + ": ", 0), 0u) << error;
        // One line: libsndfile's Windows build ends a system error's reason with CR LF.
        EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos) << error;
    }
}

TEST(SoundFile, AnAbandonedWriteLeavesNoFileAndKeepsTheOldOne) {
    const std::string path = outputPath("kept.wav");
    const std::vector<float> old_frames = testFrames(10, 1);
    ASSERT_TRUE(writeFile(path, old_frames, 1, 44100, SampleFormat::Float32));
    {
        std::string error;
        auto writer = SoundFileWriter::create(path, 1, 44100, SampleFormat::Float32, error);
        ASSERT_TRUE(writer) << error;
        const std::vector<float> other(500, 0.25f);
        ASSERT_TRUE(writer->write(other.data(), 500, error));
        // dropped without commit
    }
    std::string error;
    auto reader = SoundFileReader::open(path, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->frames(), 10);
    EXPECT_THAT(testing_support::temporaryFilesOf(path), ::testing::IsEmpty());

    const std::string fresh = outputPath("never.wav");
    std::filesystem::remove(fresh);
    {
        auto writer = SoundFileWriter::create(fresh, 2, 44100, SampleFormat::Int24, error);
        ASSERT_TRUE(writer) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_THAT(testing_support::temporaryFilesOf(fresh), ::testing::IsEmpty());
}

TEST(SoundFile, AFileInAFolderThatIsMissingCannotBeWritten) {
    std::string error;
    EXPECT_FALSE(SoundFileWriter::create(outputPath("no/such/folder/out.wav"), 1, 44100, SampleFormat::Float32, error));
    EXPECT_EQ(error.rfind("cannot write ", 0), 0u) << error;
}

TEST(SoundFile, SampleFormatWords) {
    SampleFormat f = SampleFormat::Float32;
    for (SampleFormat each : {SampleFormat::Float32, SampleFormat::Int16, SampleFormat::Int24, SampleFormat::Int32}) {
        ASSERT_TRUE(modhost::parseSampleFormat(modhost::sampleFormatName(each), f));
        EXPECT_EQ(f, each);
    }
    EXPECT_FALSE(modhost::parseSampleFormat("int8", f));
    EXPECT_FALSE(modhost::parseSampleFormat("FLOAT32", f));
}

TEST(SoundFile, PiecesOfAnySizeComeThroughTheChunksInOrder) {
    // Pieces that fit a chunk, fill it exactly, straddle its end, and the largest there is.
    const std::vector<int32_t> write_pieces = {1, 16383, 7, 5000, 16384, 12000};
    const std::vector<int32_t> read_pieces = {16384, 3, 9999, 1, 16384, 16000};
    const int channels = 3;
    const int total = 1 + 16383 + 7 + 5000 + 16384 + 12000;
    const std::vector<float> frames = testFrames(total, channels);
    const std::string path = outputPath("chunks.wav");
    std::string error;
    {
        auto writer = SoundFileWriter::create(path, channels, 44100, SampleFormat::Float32, error);
        ASSERT_TRUE(writer) << error;
        modhost::ChunkedSoundWriter chunks(*writer);
        std::size_t at = 0;
        for (const int32_t piece : write_pieces) {
            float *to = chunks.next(piece, error);
            ASSERT_TRUE(to) << error;
            std::copy(frames.begin() + static_cast<std::ptrdiff_t>(at),
                      frames.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(piece) * channels),
                      to);
            at += static_cast<std::size_t>(piece) * channels;
        }
        ASSERT_TRUE(chunks.flush(error)) << error;
        ASSERT_TRUE(writer->commit(error)) << error;
    }
    auto reader = SoundFileReader::open(path, error);
    ASSERT_TRUE(reader) << error;
    ASSERT_EQ(reader->frames(), total);
    modhost::ChunkedSoundReader chunks(*reader);
    int64_t frame = 0;
    for (int32_t piece : read_pieces) {
        piece = static_cast<int32_t>(std::min<int64_t>(piece, total - frame));
        SCOPED_TRACE("a piece of " + std::to_string(piece) + " from frame " + std::to_string(frame));
        const float *got = chunks.next(piece, error);
        ASSERT_TRUE(got) << error;
        for (int64_t i = 0; i < static_cast<int64_t>(piece) * channels; ++i) {
            ASSERT_EQ(got[i], frames[static_cast<std::size_t>(frame * channels + i)]) << "sample " << i;
        }
        frame += piece;
    }
    ASSERT_EQ(frame, total);
    EXPECT_EQ(chunks.next(1, error), nullptr) << "a piece past the end";
    EXPECT_FALSE(error.empty());
}

} // namespace
