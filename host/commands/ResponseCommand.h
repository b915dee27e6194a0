// `modhost response LIB`: what a module does to a signal. Its linear response from one sample
// input to each sample output, after the script's commands: magnitude in dB and phase in degrees
// at log-spaced frequencies from 10 Hz to near half the rate, and the latency in samples, from the
// impulse response (1.5 seconds of it); optionally the harmonics of a sine through it.
//
//   modhost response LIB [--module N] [--script FILE] [--rate HZ] [--in PIN] [--out PIN]...
//                        [--plot FILE] [--json FILE] [--expect HZ:DB[:TOL]]... [--thd HZ [--level DB]]
//
// The other sample inputs get silence. --expect 1000:-3.01:0.05 fails (status 1) when the
// magnitude at 1000 Hz of an output lies outside -3.01 +- 0.05 dB (0.1 dB when TOL is left out).
#ifndef MODHOST_COMMANDS_RESPONSECOMMAND_H
#define MODHOST_COMMANDS_RESPONSECOMMAND_H

#include "instance/Session.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace modhost {

struct ResponseExpect {
    double hz = 0.0, db = 0.0, tolerance = 0.1;
};

struct ResponseOptions {
    std::string library;
    std::string script;                // empty: none
    std::string in_pin;                // empty: the first sample input
    std::vector<std::string> out_pins; // empty: every sample output
    std::string plot_file, json_file;  // empty: none
    SessionSettings settings;
    std::vector<ResponseExpect> expects;
    std::optional<double> thd_hz;
    double level_db = -6.0;
};

// "1000:-3.01:0.05" into `e`; answers a message for anything else ("" when it reads).
std::string parseResponseExpect(const std::string &text, ResponseExpect &e);

// Measures; answers an exit status (ExitStatus.h): 0, 1 an --expect missed, 2 usage (no such
// pin, a frequency at or above half the rate, a plot on a build without one), 3 the library,
// 4 the module broke a rule of the protocol, 5 memory, 6 the report or the plot cannot be written.
int response(const ResponseOptions &o, std::istream &in, std::ostream &out, std::ostream &err);

} // namespace modhost

#endif
