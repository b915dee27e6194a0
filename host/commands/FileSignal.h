// FileSignal: a sound file as the signal of a sample input, for the script's `set IN file PATH`
// (Script::setFileSignalMaker). The input at position k among the module's sample inputs gets
// the file's channel k, or its only channel; after the file's end, silence.
#ifndef MODHOST_COMMANDS_FILESIGNAL_H
#define MODHOST_COMMANDS_FILESIGNAL_H

#include "instance/AudioEngine.h"

#include <cstddef>
#include <memory>
#include <string>

namespace modhost {

// Throws ScriptProblem when the file cannot be read or has no channel for that input.
std::unique_ptr<Signal> makeFileSignal(const std::string &path, std::size_t input);

} // namespace modhost

#endif
