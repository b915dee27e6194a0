// `modhost render LIB --in IN.wav --out OUT.wav`: a sound file through a module. The file's
// channels feed the module's sample inputs in order (a mono file feeds every input), the module's
// sample outputs become OUT's channels, as many frames as IN holds. A script's commands run
// first, its `at SAMPLE COMMAND` lines when processing reaches SAMPLE. The render is a session
// like `run`'s whose blocks are fed from IN and drained into OUT.
//
//   modhost render LIB --in IN.wav --out OUT.wav [--script FILE] [--block N] [--rate HZ]
//                      [--module N] [--format float32|int16|int24|int32] [--plot FILE.png]
//                      [--compare REF.wav [--tolerance T] [--compare-update]] [--sync]
//
// OUT is written under a name of its own and takes its place only when the render has run to
// its end, so a render that fails leaves no partial OUT, and an OUT that existed stays as it was.
#ifndef MODHOST_COMMANDS_RENDERCOMMAND_H
#define MODHOST_COMMANDS_RENDERCOMMAND_H

#include "instance/Session.h"
#include "media/SoundFile.h"

#include <iosfwd>
#include <string>

namespace modhost {

// The rates a WAV file holds that a 32-bit float (the rate the module is told) holds exactly: OUT
// is a WAV file, so its rate is a whole number of Hz up to this.
constexpr int32_t kMostRenderRate = 16777216;

struct RenderOptions {
    std::string library;
    std::string in_file;
    std::string out_file;
    std::string script;       // empty: none
    std::string plot_file;    // empty: none
    std::string compare_file; // empty: none (RenderCompare.h)
    float tolerance = 0.0f;
    bool compare_update = false; // write compare_file from OUT instead
    bool sync = false;           // OUT's bytes reach the disk before it takes its name
    SessionSettings settings;
    bool rate_given = false; // else the rate is the input file's
    SampleFormat format = SampleFormat::Float32;
    // Whether a progress bar shows on standard error (by default when it is a terminal).
    bool progress = true;
};

// Renders; answers an exit status (ExitStatus.h): 0, 1 an expect of the script failed or OUT
// differs from the --compare reference (OUT is written), 2 usage (a bad option, an input that cannot be read, a clash
// of files, a module with no sample output), 3 the library, 4 the module broke a rule (OUT not written), 5 memory, 6
// OUT or the plot cannot be written. A module that crashes the process ends it with modhost's status 8 or 9 (see
// modhost.cpp); OUT is not written then.
int render(const RenderOptions &o, std::istream &in, std::ostream &out, std::ostream &err);

} // namespace modhost

#endif
