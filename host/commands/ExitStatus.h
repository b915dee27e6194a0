// The exit statuses of modhost's commands, the same on every target.
#ifndef MODHOST_COMMANDS_EXITSTATUS_H
#define MODHOST_COMMANDS_EXITSTATUS_H

namespace modhost {

enum ExitStatus {
    kExitOk = 0,           // the session ran and every expect held
    kExitExpectFailed = 1, // an expect failed
    kExitUsage = 2,        // a usage or script error
    kExitLoad = 3,         // the library cannot be loaded or has no such module
    kExitModuleFault = 4,  // the module broke a rule of the host protocol (the session went on)
    kExitOutOfMemory = 5,  // modhost ran out of memory
    kExitOutput = 6,       // standard output or the trace file could not be written
    kExitInternal = 7,     // modhost itself failed
    kExitInterrupted = 130 // validate or fuzz stopped by Ctrl-C (128 + SIGINT); its reports say so
};

} // namespace modhost

#endif
