/*
 * Plays one channel of a sound file as a module input, block by block. The factory opens the file
 * and settles the channel once, and throws if either fails; from then on each fill reads on from
 * the stored position and pads with silence. Read errors during playback therefore never reach the
 * caller.
 */
#include "commands/FileSignal.h"

#include "media/SoundFile.h"
#include "script/ScriptSyntax.h"
#include "trace/TraceFormat.h"

#include <algorithm>
#include <vector>

namespace modhost {

namespace {

class FileSignal : public Signal {
  public:
    FileSignal(std::unique_ptr<SoundFileReader> reader, std::string path, int channel)
        : m_reader(std::move(reader)), m_path(std::move(path)), m_channel(channel) {}

    void fill(SignalOut out) override {
        const int32_t frames = out.frames();
        const int64_t left = m_reader->frames() - m_position;
        // With 100 frames left and a block of 256 this gives 100, and 0 once the file is used up.
        // The minimum is taken in 64 bits, so the cast cannot overflow for a long file.
        const int32_t from_file = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(frames, left)));
        if (from_file > 0) {
            m_frames.resize(static_cast<std::size_t>(from_file) * m_reader->channels());
            std::string problem;
            if (!m_reader->read(m_frames.data(), from_file, problem)) {
                // The file changed under the session: what is missing is silence.
                std::fill(m_frames.begin(), m_frames.end(), 0.0f);
                // At the end position nothing is left, so later calls give silence without trying
                // to read again.
                m_position = m_reader->frames();
            } else {
                m_position += from_file;
            }
            // Samples are interleaved: channel 1 of a stereo file takes elements 1, 3, 5 and so
            // on.
            out.copyChannel(0, m_frames.data() + m_channel, m_reader->channels(), from_file);
        }
        out.fill(from_file, frames, 0.0f);
    }
    int32_t status() const override { return kStreamChanging; }
    std::string describe() const override {
        return "file " + quoteText(m_path) + " channel " + std::to_string(m_channel + 1);
    }

  private:
    std::unique_ptr<SoundFileReader> m_reader;
    std::string m_path;
    int m_channel;
    int64_t m_position = 0;
    std::vector<float> m_frames;
};

} // namespace

std::unique_ptr<Signal> makeFileSignal(const std::string &path, std::size_t input) {
    std::string problem;
    std::unique_ptr<SoundFileReader> reader = SoundFileReader::open(path, problem);
    if (!reader) {
        throw ScriptProblem{problem};
    }
    const int channels = reader->channels();
    if (channels > 1 && input >= static_cast<std::size_t>(channels)) {
        throw ScriptProblem{path + " has " + std::to_string(channels) + " channels, none for sample input " +
                            std::to_string(input + 1)};
    }
    // A mono file serves any input. Otherwise input 2 of a stereo file was refused above, with a
    // message that counts from 1 and says input 3.
    const int channel = channels == 1 ? 0 : static_cast<int>(input);
    return std::make_unique<FileSignal>(std::move(reader), path, channel);
}

} // namespace modhost
