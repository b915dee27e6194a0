// Generator: random sessions that a host could legally run, written as modhost scripts (Script.h).
//
// A session drives both instances of one module through the calls a host may make, in any order
// it may make them: pin values of every type the module describes (NaN, infinities, signed zeros,
// denormals, integer limits, texts of any bytes and of lengths up to some MiB), processing at
// sample rates and block sizes from 1 to 16384 frames, events, dispatcher opcodes a host may send,
// closing and making the instances again; and the answers a careless host gives (pin counts of 0,
// fewer or far more, text reads answering nothing, texts changing between two reads). It never
// writes what the protocol forbids a host: audio-side opcodes 7 and 10, event type 21, a pin
// status for a pin the instance was not given, a call into a closed instance.
//
// Generation is deterministic: the same pins, seed and settings give the same lines on every
// platform.
#ifndef MODHOST_FUZZ_GENERATOR_H
#define MODHOST_FUZZ_GENERATOR_H

#include "instance/AudioInstance.h"
#include "script/ScriptCommands.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace modhost::fuzz {

struct GeneratorSettings {
    std::size_t most_text_bytes = std::size_t{4} << 20; // the longest text a pin is set to
    int most_steps = 60;                                // commands of a session, at most
};

// The seed of session `index` of a run seeded with `run_seed`. A run seeded with it makes that
// same session first, so `--seed S --runs 1` repeats it.
uint64_t sessionSeed(uint64_t run_seed, uint64_t index);

// Whether sessions hold a command of the script table. Every command has a rule other than None
// (a test holds the table to it), so a new command is written or left out on purpose.
enum class GeneratorRule { Writes, NeverWrites, None };
GeneratorRule generatorRule(ScriptCommandId command);

// The lines of one session for a module with `pins` (as its audio side describes them).
std::vector<std::string> generateSession(const std::vector<PinDescription> &pins, uint64_t session_seed,
                                         const GeneratorSettings &settings = {});

// `text` as a script's quoted literal: printable ASCII as it is, every other byte escaped, so the
// line holds no byte that a line reader or a terminal treats specially.
std::string quoteForScript(std::string_view text);

// How a script names pin `index`: its name where that is one plain word that names no other pin,
// else its index.
std::string pinWord(const std::vector<PinDescription> &pins, int32_t index);

} // namespace modhost::fuzz

#endif
