// `modhost run LIB [SCRIPT]`: one session of a module, driven by a script, standard input or a
// prompt, with its calls traced and optionally compared with a golden trace.
#ifndef MODHOST_COMMANDS_RUNCOMMAND_H
#define MODHOST_COMMANDS_RUNCOMMAND_H

#include "instance/Session.h"
#include "script/LineSource.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace modhost {

struct RunOptions {
    std::string library;
    std::string script;
    std::string trace_file;
    std::string golden_file; // compared with the calls, or written from them with golden_update
    bool golden_update = false;
    SessionSettings settings;
    bool quiet = false;
};

// Makes the prompt for an interactive session from the pin names it completes; the command line
// above this layer knows which prompt the terminal gets.
using PromptMaker = std::function<std::unique_ptr<LineSource>(std::vector<std::string> pin_names)>;

// Runs the session; `make_prompt` is used when there is no script and standard input is a
// terminal (null: never prompt). Returns an exit status.
int run(const RunOptions &o, std::istream &in, std::ostream &out, std::ostream &err, const PromptMaker &make_prompt);

// The status of a session that ran: what the script answered, unless the module broke a rule of
// the protocol or the host itself failed, which outweigh an expect.
int sessionStatus(const Session &session, int script_status, std::ostream &err);

} // namespace modhost

#endif
