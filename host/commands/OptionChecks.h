// Checks of option values that every command's command line applies, so that `run`, `validate`
// and `fuzz` refuse the same mistakes in the same words.
#ifndef MODHOST_COMMANDS_OPTIONCHECKS_H
#define MODHOST_COMMANDS_OPTIONCHECKS_H

#include <CLI/CLI.hpp>

namespace modhost {

// An empty value (`--jobs ''`) is a value left out, never the default.
const CLI::Validator &notEmpty();
// A value that looks like an option ("--trace --quiet") is a forgotten value, not a file called
// "--quiet"; a lone "-" and negative numbers stay values. Empty values are refused too.
const CLI::Validator &notAnOption();

} // namespace modhost

#endif
