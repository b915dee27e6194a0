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
    kExitModuleCrash = 8,  // the module crashed the process (an access violation, SIGSEGV, ...)
    kExitModuleAbort = 9,  // the module ended the process with abort() (a failed contract check, ...)
    kExitMemcheck = 10,    // valgrind's memcheck found a memory error (--memcheck)
    kExitInterrupted = 130 // SIGINT, SIGTERM or a console event stopped the run; its children were ended
};

} // namespace modhost

#endif
