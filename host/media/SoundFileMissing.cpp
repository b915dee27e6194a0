// Sound files on a target built without libsndfile: every open fails and says why.
#include "media/SoundFile.h"

namespace modhost {

namespace {
// The reason shared by the failures here: open() and create() put the path before it, the other
// calls give it alone.
const char *const kMissing = "this modhost was built without libsndfile, so it reads and writes no sound file";
}

bool soundFilesAvailable() { return false; }

// Empty, as no Handle is ever made here and m_handle stays null.
struct SoundFileReader::Handle {};
struct SoundFileWriter::Handle {};

std::unique_ptr<SoundFileReader> SoundFileReader::open(const std::string &path, std::string &error) {
    error = "cannot read " + path + ": " + kMissing;
    return nullptr;
}
SoundFileReader::~SoundFileReader() = default;
// There to satisfy the linker: the constructor is private and open() answers null, so callers get
// no reader to call this on.
bool SoundFileReader::read(float *, int64_t, std::string &error) {
    error = kMissing;
    return false;
}

std::unique_ptr<SoundFileWriter> SoundFileWriter::create(const std::string &path, int, int, SampleFormat,
                                                         std::string &error) {
    error = "cannot write '" + path + "': " + kMissing;
    return nullptr;
}
SoundFileWriter::~SoundFileWriter() = default;
// Nothing is ever opened here, so there is nothing to undo.
void SoundFileWriter::abandon() {}
bool SoundFileWriter::write(const float *, int64_t, std::string &error) {
    error = kMissing;
    return false;
}
bool SoundFileWriter::commit(std::string &error, bool) {
    error = kMissing;
    return false;
}

} // namespace modhost
