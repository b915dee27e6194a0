// SoundFileChunks: a sound file read and written in large chunks, whatever size of piece the
// caller takes or gives. A render at blocks of 64 frames would otherwise make two system calls a
// block (512-byte writes of stereo floats); through these it makes two every 16384 frames, and the
// block's frames are used where the chunk holds them, with no copy.
#ifndef MODHOST_SOUNDFILECHUNKS_H
#define MODHOST_SOUNDFILECHUNKS_H

#include "media/SoundFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace modhost {

// Frames a chunk holds, and the most a piece may hold.
constexpr int32_t kSoundChunkFrames = 16384;

// Reads `reader` a chunk at a time and hands out its frames piece after piece.
class ChunkedSoundReader {
  public:
    explicit ChunkedSoundReader(SoundFileReader &reader);
    ChunkedSoundReader(const ChunkedSoundReader &) = delete;
    ChunkedSoundReader &operator=(const ChunkedSoundReader &) = delete;

    // The next `frames` frames (at most kSoundChunkFrames), interleaved, valid until the next
    // call; null with a message in error when the file ends early or cannot be read. Asking past
    // the file's end is a caller's error.
    const float *next(int32_t frames, std::string &error);

  private:
    SoundFileReader &m_reader;
    int64_t m_read = 0; // frames of the file read into chunks so far
    std::vector<float> m_chunk;
    std::size_t m_begin = 0, m_end = 0; // the frames in hand not yet handed out, in floats
};

// Gathers pieces of frames and writes them to `writer` a chunk at a time.
class ChunkedSoundWriter {
  public:
    explicit ChunkedSoundWriter(SoundFileWriter &writer);
    ChunkedSoundWriter(const ChunkedSoundWriter &) = delete;
    ChunkedSoundWriter &operator=(const ChunkedSoundWriter &) = delete;

    // Where the next `frames` frames (at most kSoundChunkFrames) go, interleaved: the caller
    // writes them there before the next call. Null with a message when a full chunk could not be
    // written.
    float *next(int32_t frames, std::string &error);
    // Writes what is gathered; call it before committing the file.
    bool flush(std::string &error);

  private:
    SoundFileWriter &m_writer;
    std::vector<float> m_chunk;
    std::size_t m_end = 0; // floats gathered
};

} // namespace modhost

#endif
