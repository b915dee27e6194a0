// SoundFile: sound files read as float frames and written from them, by libsndfile. The one file
// of the host that knows the library; a target without it builds SoundFileMissing.cpp instead, whose
// every open fails with a message saying so.
#ifndef MODHOST_SOUNDFILE_H
#define MODHOST_SOUNDFILE_H

#include "platform/TemporaryFile.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace modhost {

// How samples are stored in a file written. Reading takes any of these (and whatever else
// libsndfile reads) and gives floats, integers scaled to [-1, 1).
enum class SampleFormat { Float32, Int16, Int24, Int32 };

// "float32", "int16", "int24", "int32": the words of modhost's options.
inline const char *sampleFormatName(SampleFormat format) {
    switch (format) {
    case SampleFormat::Int16: return "int16";
    case SampleFormat::Int24: return "int24";
    case SampleFormat::Int32: return "int32";
    case SampleFormat::Float32: break;
    }
    return "float32";
}
inline bool parseSampleFormat(const std::string &word, SampleFormat &format) {
    for (SampleFormat f : {SampleFormat::Float32, SampleFormat::Int16, SampleFormat::Int24, SampleFormat::Int32})
        if (word == sampleFormatName(f)) {
            format = f;
            return true;
        }
    return false;
}

// Whether this build reads and writes sound files at all.
bool soundFilesAvailable();

// A sound file open for reading, frame after frame. A file shorter than its header says (cut
// short) is refused at open, and a read that comes back short of what the header promised is an
// error, never taken as the end.
class SoundFileReader {
  public:
    // The file at path, or null with a message in error ("cannot read FILE: why").
    static std::unique_ptr<SoundFileReader> open(const std::string &path, std::string &error);
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader &) = delete;
    SoundFileReader &operator=(const SoundFileReader &) = delete;

    int channels() const { return m_channels; }
    int sampleRate() const { return m_rate; }
    int64_t frames() const { return m_frames; }
    // The file's own sample format, in words ("16-bit integer", "32-bit float", ...).
    const std::string &formatText() const { return m_format_text; }

    // Reads count frames (channels() floats each, interleaved) into frames; false with a message
    // when the file ends early or cannot be read. Reading past frames() is a caller's error.
    bool read(float *frames, int64_t count, std::string &error);

  private:
    SoundFileReader() = default;
    struct Handle;
    Handle *m_handle = nullptr;
    std::string m_path;
    int m_channels = 0;
    int m_rate = 0;
    int64_t m_frames = 0;
    int64_t m_position = 0;
    std::string m_format_text;
};

// A WAV file being written. It is written under a name of its own beside path and takes path's
// place only at commit(), so that a write that fails or is abandoned leaves no partial file and
// an existing file at path stays as it was until then.
class SoundFileWriter {
  public:
    static std::unique_ptr<SoundFileWriter> create(const std::string &path, int channels, int sample_rate,
                                                   SampleFormat format, std::string &error);
    // Abandons the file unless committed.
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter &) = delete;
    SoundFileWriter &operator=(const SoundFileWriter &) = delete;

    int channels() const { return m_channels; }
    // count frames, interleaved. Samples beyond [-1, 1] are clipped in integer formats, and a NaN,
    // which they cannot hold, is written as 0 and counted.
    bool write(const float *frames, int64_t count, std::string &error);
    int64_t replacedNotANumber() const { return m_not_a_number; }
    int64_t firstNotANumber() const { return m_first_not_a_number; } // its frame; -1: none
    // Finishes the file and puts it at path; with `sync`, its bytes reach the disk first.
    bool commit(std::string &error, bool sync = true);

  private:
    SoundFileWriter() = default;
    void abandon();
    struct Handle;
    Handle *m_handle = nullptr;
    std::string m_path;
    std::unique_ptr<TemporaryFile> m_temporary; // null when written in place
    int m_channels = 0;
    bool m_integer = false;
    int64_t m_written = 0; // frames
    int64_t m_not_a_number = 0;
    int64_t m_first_not_a_number = -1;
    std::vector<float> m_scratch;
};

} // namespace modhost

#endif
