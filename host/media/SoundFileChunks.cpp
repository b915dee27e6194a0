/*
 * Fits callers that want small pieces to a sound file read and written in large ones. The reader
 * refills its buffer when the floats between m_begin and m_end are too few; the writer hands out
 * room after m_end and empties the buffer when the next piece would not fit. Both give pointers
 * into their own buffer, so a later call may overwrite what an earlier one pointed to.
 */
#include "media/SoundFileChunks.h"

#include <algorithm>
#include <cstring>

namespace modhost {

namespace {
std::size_t chunkFloats(int channels) {
    return static_cast<std::size_t>(kSoundChunkFrames) * static_cast<std::size_t>(std::max(channels, 1));
}
} // namespace

// Two chunks of room: next() reads only when fewer frames are left than the piece needs, so less
// than one chunk remains when a full one is added. With pieces of 10000 frames, the second call
// keeps 6384, reads 16384 and holds 22768.
ChunkedSoundReader::ChunkedSoundReader(SoundFileReader &reader)
    : m_reader(reader), m_chunk(2 * chunkFloats(reader.channels())) {}

const float *ChunkedSoundReader::next(int32_t frames, std::string &error) {
    const auto channels = static_cast<std::size_t>(m_reader.channels());
    const std::size_t wanted = static_cast<std::size_t>(std::max(frames, 0)) * channels;
    if (m_end - m_begin < wanted) {
        // What is left of the chunk moves to the front; a chunk more follows it.
        std::memmove(m_chunk.data(), m_chunk.data() + m_begin, sizeof(float) * (m_end - m_begin));
        m_end -= m_begin;
        m_begin = 0;
        const int64_t more = std::min<int64_t>(kSoundChunkFrames, m_reader.frames() - m_read);
        if (more > 0 && !m_reader.read(m_chunk.data() + m_end, more, error)) {
            return nullptr;
        }
        m_read += std::max<int64_t>(more, 0);
        m_end += static_cast<std::size_t>(std::max<int64_t>(more, 0)) * channels;
        if (m_end < wanted) {
            error = "cannot read past the end of the file";
            return nullptr;
        }
    }
    const float *piece = m_chunk.data() + m_begin;
    m_begin += wanted;
    return piece;
}

ChunkedSoundWriter::ChunkedSoundWriter(SoundFileWriter &writer)
    : m_writer(writer), m_chunk(chunkFloats(writer.channels())) {}

float *ChunkedSoundWriter::next(int32_t frames, std::string &error) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::max(frames, 0)) * static_cast<std::size_t>(m_writer.channels());
    // Pieces of 64 frames fill the chunk after 256 calls, and the 257th writes it out first.
    if (m_chunk.size() - m_end < wanted && !flush(error)) {
        return nullptr;
    }
    float *piece = m_chunk.data() + m_end;
    m_end += wanted;
    return piece;
}

bool ChunkedSoundWriter::flush(std::string &error) {
    if (m_end == 0) {
        return true;
    }
    const int64_t frames = static_cast<int64_t>(m_end / static_cast<std::size_t>(m_writer.channels()));
    // Cleared before the write, so the frames of a failed write are not tried again.
    m_end = 0;
    return m_writer.write(m_chunk.data(), frames, error);
}

} // namespace modhost
