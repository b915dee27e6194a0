/*
 * Reads sound files and writes WAV files through libsndfile, moving frames of floats in blocks.
 * open and create check what they are given and return an object only once the library has opened
 * the file; from then on the object owns the library's handle. The writer normally fills a
 * neighbouring ".partial" file, which commit renames over the target and abandon deletes. Both end
 * the handle, so write and commit may not follow them.
 */
#include "platform/SoundFile.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <sndfile.h>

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

// libsndfile notes in its log what a header claims beside what the file holds: "data : 4000
// (should be 2999)" for a data chunk cut short. It reads such a file to its last whole frame
// without an error, so the log is the one place that tells.
bool cutShort(SNDFILE *file) {
    // Only what fits in this buffer is searched; the zeros keep it a terminated string even if
    // nothing is copied.
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        // The chunk of samples is named "data" in WAV and SSND in AIFF; rfind from position 0
        // matches at the line's start only.
        if (line.rfind("data", 0) != 0 && line.rfind("SSND", 0) != 0)
            continue;
        long long claimed = 0, held = 0;
        const char *colon = std::strchr(line.c_str(), ':');
        // Both numbers must be there, so a plain "data : 4000" passes. For "4000 (should be 2999)"
        // the file holds less than claimed and counts as cut short.
        if (colon && std::sscanf(colon + 1, " %lld (should be %lld)", &claimed, &held) == 2 && held < claimed)
            return true;
    }
    return false;
}

// The mask drops the container and byte order, leaving the sample encoding. Whatever has no case
// of its own is called compressed.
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

// Owned by the reader, whose destructor closes the file and deletes this.
struct SoundFileReader::Handle {
    SNDFILE *file = nullptr;
};

std::unique_ptr<SoundFileReader> SoundFileReader::open(const std::string &path, std::string &error) {
    SF_INFO info{};
    SNDFILE *file = openSoundFile(path, SFM_READ, &info);
    if (!file) {
        // There is no handle to ask after a failed open; a null one gives the library's last open
        // error.
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    if (cutShort(file)) {
        sf_close(file);
        error = "cannot read " + path + ": the file is cut short (its header promises more samples than it holds)";
        return nullptr;
    }
    // Until the reader takes the handle over below, each early return has to close the file
    // itself.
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

// Delivers exactly count frames or fails, so a caller must not ask for more than are left. With
// 900 of 1000 frames read, asking for 200 gets 100 and reports an end after 1000. m_position moves
// on success only.
bool SoundFileReader::read(float *frames, int64_t count, std::string &error) {
    sf_count_t got = sf_readf_float(m_handle->file, frames, count);
    if (got != count) {
        error = "cannot read " + m_path + ": it ended after " + std::to_string(m_position + (got > 0 ? got : 0)) +
                " of its " + std::to_string(m_frames) + " frames";
        // Simply reaching the end is no library error, so its text is added only when there is
        // one.
        if (sf_error(m_handle->file) != SF_ERR_NO_ERROR)
            error += std::string(" (") + sf_strerror(m_handle->file) + ")";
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
    // Refused before the file is created, so nothing is left behind.
    if (!sf_format_check(&info)) {
        error = "cannot write " + path + ": a WAV file cannot hold " + std::to_string(channels) + " channels at " +
                std::to_string(sample_rate) + " Hz as " + sampleFormatName(format);
        return nullptr;
    }
    // Beside the file, so that committing is a rename within one folder.
    // A device or a pipe is written in place (nothing to rename over it).
    std::string temporary = writtenInPlace(path) ? path : path + ".partial";
    SNDFILE *file = openSoundFile(temporary, SFM_WRITE, &info);
    if (!file) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    // Integer samples beyond full scale are clipped rather than wrapped around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::unique_ptr<SoundFileWriter> writer(new SoundFileWriter);
    writer->m_handle = new Handle{file};
    writer->m_path = path;
    writer->m_temporary = temporary;
    writer->m_channels = channels;
    return writer;
}

SoundFileWriter::~SoundFileWriter() { abandon(); }

// Does nothing once the handle is gone, which is why the destructor can call it after a commit
// without deleting anything. A target written in place is closed but not removed.
void SoundFileWriter::abandon() {
    if (!m_handle)
        return;
    sf_close(m_handle->file);
    delete m_handle;
    m_handle = nullptr;
    if (m_temporary != m_path) {
        std::error_code ignored;
        std::filesystem::remove(filePath(m_temporary), ignored);
    }
}

bool SoundFileWriter::write(const float *frames, int64_t count, std::string &error) {
    if (sf_writef_float(m_handle->file, frames, count) != count) {
        error = "cannot write " + m_path + ": " + sf_strerror(m_handle->file);
        return false;
    }
    return true;
}

// Closing comes before the rename because libsndfile completes the header at close, and a failed
// close must not replace the older file.
bool SoundFileWriter::commit(std::string &error, bool sync) {
    // Asks for the samples to reach the disk before the new name points at them.
    if (sync)
        sf_write_sync(m_handle->file);
    int closed = sf_close(m_handle->file);
    delete m_handle;
    m_handle = nullptr;
    std::error_code failed;
    if (closed == 0 && m_temporary != m_path)
        std::filesystem::rename(filePath(m_temporary), filePath(m_path), failed);
    // The handle is already null here, so the destructor would no longer remove the temporary
    // file; it is done now.
    if (closed != 0 || failed) {
        error = "cannot write " + m_path + ": " + (closed != 0 ? sf_error_number(closed) : failed.message());
        if (m_temporary != m_path) {
            std::error_code ignored;
            std::filesystem::remove(filePath(m_temporary), ignored);
        }
        return false;
    }
    return true;
}

} // namespace modhost
