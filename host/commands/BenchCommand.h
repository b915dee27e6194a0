// `modhost bench LIB`: what a module's process calls cost, at each block size, for noise, silence
// and silence after a loud burst, and whether they compute on subnormal numbers.
//
//   modhost bench LIB [--module N] [--script FILE] [--rate HZ] [--block N]... [--seconds S]
//                     [--against LIB2 [--against-module N]] [--json FILE]
//
// The script's commands run first (pin values). The calls are timed alone on input buffers filled
// before them (no file, no trace, no event scan): the time a frame (the median of the repetitions
// and their spread) and the share of one processor core that real time at the rate takes. With
// --against a second module runs in alternation with the first, repetition for repetition, and
// B's time over A's is given with a 95 % interval. The loop the host runs around each call is
// timed with an empty process entry and given as the host's own share.
#ifndef MODHOST_COMMANDS_BENCHCOMMAND_H
#define MODHOST_COMMANDS_BENCHCOMMAND_H

#include "instance/Session.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace modhost {

struct BenchOptions {
    std::string library;
    std::string script;  // empty: none
    std::string against; // empty: none
    int32_t against_module = 0;
    std::string json_file; // empty: none
    SessionSettings settings;
    std::vector<int32_t> blocks; // empty: 16, 64, 256, 1024 and 4096
    double seconds = 5.0;
};

// Benches; answers an exit status (ExitStatus.h): 0, 1 a module computed on subnormal numbers,
// 2 usage, 3 a library, 4 a module broke a rule of the protocol, 5 memory, 6 the report cannot
// be written.
int bench(const BenchOptions &o, std::istream &in, std::ostream &out, std::ostream &err);

} // namespace modhost

#endif
