/*
 * Reads and writes sound files through libsndfile, with samples passed as interleaved floats. The
 * reader takes its channels, rate and length from the header when it opens, refuses a file whose
 * data falls short of the header's claim, and then hands out whole blocks in order. The writer
 * checks the format, opens either the target itself or a temporary file beside it, takes blocks,
 * and puts the result in place at commit. Both keep the library's handle in a private struct that
 * the object owns. A writer destroyed before its commit is abandoned, and after commit or abandon
 * it has no handle left to write with.
 */
#include "media/SoundFile.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/TemporaryFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace modhost {

namespace {
// Paths are UTF-8; on Windows they are opened by their wide names, so that any name works.
SNDFILE *openSoundFile(const std::string &path, int mode, SF_INFO *info) {
#if defined(_WIN32)
    return sf_wchar_open(widePath(path).c_str(), mode, info);
#else
    return sf_open(path.c_str(), mode, info);
#endif
}

// libsndfile's reason for its last failure on `file` (null: the last open) as one line: its
// Windows build ends some reasons with a line break of their own.
std::string soundFileError(SNDFILE *file) {
    std::string text = sf_strerror(file);
    for (char &c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    // A reason ending in "\r\n" now ends in two spaces; both go, as the text may be followed by a
    // closing bracket.
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// libsndfile notes in its log what a header claims beside what the file holds: "data : 4000
// (should be 2999)" for a data chunk cut short. It reads such a file to its last whole frame
// without an error, so the log is the one place that tells.
bool cutShort(SNDFILE *file) {
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 is a prefix test: a WAV file's sample chunk is logged as "data",
        // an AIFF file's as "SSND".
        if (line.rfind("data", 0) != 0 && line.rfind("SSND", 0) != 0)
            continue;
        long long claimed = 0, held = 0;
        const char *colon = std::strchr(line.c_str(), ':');
        // Both numbers must parse, so a line without "(should be" is passed over; a chunk that
        // holds more than it claims does not count as cut short.
        if (colon && std::sscanf(colon + 1, " %lld (should be %lld)", &claimed, &held) == 2 && held < claimed)
            return true;
    }
    return false;
}

// The mask drops the container and byte order, leaving the sample encoding; whatever is not plain
// integer or float is called compressed.
std::string describeFormat(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8: return "8-bit integer";
    case SF_FORMAT_PCM_U8: return "8-bit unsigned integer";
    case SF_FORMAT_PCM_16: return "16-bit integer";
    case SF_FORMAT_PCM_24: return "24-bit integer";
    case SF_FORMAT_PCM_32: return "32-bit integer";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    default: return "compressed";
    }
}

int subformat(SampleFormat format) {
    switch (format) {
    case SampleFormat::Int16: return SF_FORMAT_PCM_16;
    case SampleFormat::Int24: return SF_FORMAT_PCM_24;
    case SampleFormat::Int32: return SF_FORMAT_PCM_32;
    case SampleFormat::Float32: break;
    }
    return SF_FORMAT_FLOAT;
}

} // namespace

bool soundFilesAvailable() { return true; }

struct SoundFileReader::Handle {
    SNDFILE *file = nullptr;
};

std::unique_ptr<SoundFileReader> SoundFileReader::open(const std::string &path, std::string &error) {
    SF_INFO info{};
    SNDFILE *file = openSoundFile(path, SFM_READ, &info);
    if (!file) {
        // No handle exists after a failed open, so the reason is asked for with null.
        error = "cannot read " + path + ": " + soundFileError(nullptr);
        return nullptr;
    }
    // Until the reader has its Handle nothing else closes the file, so each refusal from here on
    // closes it itself.
    if (cutShort(file)) {
        sf_close(file);
        error = "cannot read " + path + ": the file is cut short (its header promises more samples than it holds)";
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(file);
        error = "cannot read " + path + ": no channels or no sample rate in its header";
        return nullptr;
    }
    std::unique_ptr<SoundFileReader> reader(new SoundFileReader);
    reader->m_handle = new Handle{file};
    reader->m_path = path;
    reader->m_channels = info.channels;
    reader->m_rate = info.samplerate;
    reader->m_frames = info.frames;
    reader->m_format_text = describeFormat(info.format);
    return reader;
}

SoundFileReader::~SoundFileReader() {
    if (m_handle) {
        sf_close(m_handle->file);
        delete m_handle;
    }
}

// All or nothing: a short read is an error and leaves m_position where it was, so callers must not
// ask for more frames than remain. With 1000 frames already read and 200 got of 512, the message
// says it ended after 1200.
bool SoundFileReader::read(float *frames, int64_t count, std::string &error) {
    sf_count_t got = sf_readf_float(m_handle->file, frames, count);
    if (got != count) {
        error = "cannot read " + m_path + ": it ended after " + std::to_string(m_position + (got > 0 ? got : 0)) +
                " of its " + std::to_string(m_frames) + " frames";
        // A file that merely ends early sets no library error, and then no reason is added.
        if (sf_error(m_handle->file) != SF_ERR_NO_ERROR)
            error += " (" + soundFileError(m_handle->file) + ")";
        return false;
    }
    m_position += got;
    return true;
}

struct SoundFileWriter::Handle {
    SNDFILE *file = nullptr;
};

std::unique_ptr<SoundFileWriter> SoundFileWriter::create(const std::string &path, int channels, int sample_rate,
                                                         SampleFormat format, std::string &error) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sample_rate;
    info.format = SF_FORMAT_WAV | subformat(format);
    // Checked before anything is opened, so an impossible combination leaves the target untouched.
    if (!sf_format_check(&info)) {
        error = "cannot write '" + path + "': a WAV file cannot hold " + std::to_string(channels) + " channels at " +
                std::to_string(sample_rate) + " Hz as " + sampleFormatName(format);
        return nullptr;
    }
    // A device or a pipe is written in place (nothing to rename over it); a file goes to a
    // temporary file of its own beside it, made new, which commit() renames over it.
    std::unique_ptr<TemporaryFile> temporary;
    SNDFILE *file = nullptr;
    if (writtenInPlace(path)) {
        file = openSoundFile(path, SFM_WRITE, &info);
        if (!file) {
            error = "cannot write '" + path + "': " + soundFileError(nullptr);
            return nullptr;
        }
    } else {
        std::string problem;
        temporary = TemporaryFile::createFor(path, problem);
        if (!temporary) {
            error = "cannot write '" + path + "': " + problem;
            return nullptr;
        }
        // The descriptor stays the temporary file's to close.
        file = sf_open_fd(temporary->descriptor(), SFM_WRITE, &info, SF_FALSE);
        if (!file) {
            error = "cannot write '" + path + "': " + soundFileError(nullptr);
            return nullptr;
        }
    }
    // Integer samples beyond full scale are clipped rather than wrapped around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::unique_ptr<SoundFileWriter> writer(new SoundFileWriter);
    writer->m_handle = new Handle{file};
    writer->m_path = path;
    writer->m_temporary = std::move(temporary);
    writer->m_channels = channels;
    // Float files can hold a NaN, so write() looks for them in integer formats alone.
    writer->m_integer = format != SampleFormat::Float32;
    return writer;
}

SoundFileWriter::~SoundFileWriter() { abandon(); }

// Does nothing once the handle is gone, so the destructor may follow commit() or an earlier call.
// The library's handle is closed before the temporary file is released, because it still writes
// through that file's descriptor.
void SoundFileWriter::abandon() {
    if (!m_handle)
        return;
    sf_close(m_handle->file);
    delete m_handle;
    m_handle = nullptr;
    m_temporary.reset();
}

bool SoundFileWriter::write(const float *frames, int64_t count, std::string &error) {
    if (m_integer) {
        const std::size_t n = static_cast<std::size_t>(count) * static_cast<std::size_t>(m_channels);
        // A block without a NaN is written straight from the caller's buffer; otherwise a copy is
        // mended, since the input is const. The search starts at the first NaN found.
        const float *nan = std::find_if(frames, frames + n, [](float v) { return v != v; });
        if (nan != frames + n) {
            m_scratch.assign(frames, frames + n);
            for (std::size_t i = static_cast<std::size_t>(nan - frames); i < n; ++i) {
                if (m_scratch[i] != m_scratch[i]) {
                    // Remembers the frame of the first NaN in the whole file: with 100 frames
                    // written and 2 channels, sample 5 of this block is in frame 100 + 5 / 2 =
                    // 102.
                    if (m_not_a_number++ == 0) {
                        m_first_not_a_number =
                            m_written + static_cast<int64_t>(i / static_cast<std::size_t>(m_channels));
                    }
                    m_scratch[i] = 0.0f;
                }
            }
            frames = m_scratch.data();
        }
    }
    if (sf_writef_float(m_handle->file, frames, count) != count) {
        error = "cannot write '" + m_path + "': " + soundFileError(m_handle->file);
        return false;
    }
    m_written += count;
    return true;
}

// Needs a live handle, so it can be called once. Closing comes first because libsndfile completes
// the header then; renaming earlier could put an unfinished file in place.
bool SoundFileWriter::commit(std::string &error, bool sync) {
    if (sync)
        sf_write_sync(m_handle->file);
    const int closed = sf_close(m_handle->file);
    delete m_handle;
    m_handle = nullptr;
    std::string problem;
    if (closed != 0) {
        // The handle is already freed, so the reason comes from the code sf_close returned.
        problem = sf_error_number(closed);
    } else if (m_temporary && !m_temporary->commit(problem)) {
        // commit() gave the reason.
    } else {
        // Also reached when writing in place, where there is no temporary file and a clean close
        // is enough.
        m_temporary.reset();
        return true;
    }
    m_temporary.reset();
    error = "cannot write '" + m_path + "': " + problem;
    return false;
}

} // namespace modhost
