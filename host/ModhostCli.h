// modhost's command line: `modhost info LIB` and `modhost run LIB [SCRIPT]`.
#ifndef MODHOST_MODHOSTCLI_H
#define MODHOST_MODHOSTCLI_H

#include <iosfwd>

namespace modhost {

enum ExitStatus {
    kExitOk = 0,           // the session ran and every expect held
    kExitExpectFailed = 1, // an expect failed
    kExitUsage = 2,        // a usage or script error
    kExitLoad = 3,         // the library cannot be loaded or has no such module
    kExitModuleFault = 4,  // the module broke a rule of the host protocol (the session went on)
    kExitOutOfMemory = 5,  // modhost ran out of memory
    kExitOutput = 6,       // standard output or the trace file could not be written
    kExitInternal = 7      // modhost itself failed
};

// The whole program; `interactive` says that `in` is a terminal (then `run` prompts).
int modhostMain(int argc, const char *const *argv, std::istream &in, std::ostream &out, std::ostream &err,
                bool interactive);

} // namespace modhost

#endif
