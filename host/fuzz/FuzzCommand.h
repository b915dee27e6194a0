// `modhost fuzz` as a command of plain options; its command line is in cli/.
//
//   modhost fuzz LIB [--module N] [--duration 10m] [--runs N] [--seed S] [--jobs N] [--out DIR]
//                    [--timeout S] [--json FILE|-]
//
// Sessions run until --runs sessions have run or --duration has passed, whichever comes first
// (10 minutes when neither is given). Each finding is written to DIR as a script for `modhost run`.
// Results go out through the validator's reporters: the text one (only sessions that showed
// something) and, with --json, the JSON one (one object for each distinct finding). On a terminal
// a progress line is kept on standard error.
//
// Exit status: 0 no finding; 1 findings; 2 a usage error; 3 the library cannot be loaded or has no
// such module; 6 a report or a finding's script cannot be written; 130 interrupted (Ctrl-C), the
// report then holding the findings so far.
#ifndef MODHOST_FUZZ_FUZZCOMMAND_H
#define MODHOST_FUZZ_FUZZCOMMAND_H

#include "fuzz/Campaign.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace modhost::fuzz {

struct FuzzOptions {
    // library, module, seed, jobs, timeout, duration or runs, findings' folder, memcheck; the pins
    // are read by the command itself.
    CampaignSettings campaign;
    std::string json; // empty: none; "-": standard output
};

// Runs the campaign; answers the exit status.
int fuzz(const FuzzOptions &o, std::ostream &out, std::ostream &err);

// A duration as --duration takes it: a positive number of seconds, or one followed by s, m or h
// ("90", "30s", "10m", "1.5h"). Answers false for anything else.
bool parseDuration(std::string_view text, double &seconds);

// The command that replays a finding's script: `modhost run LIB SCRIPT [--module N]`, each word
// quoted for a shell where it needs to be.
std::string replayCommand(const std::string &library, int32_t module, const std::string &script);

} // namespace modhost::fuzz

#endif
