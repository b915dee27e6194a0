#include "validate/CheckChild.h"

#include "commands/ExitStatus.h"
#include "harness/ResultLine.h"
#include "instance/Session.h"
#include "library/ModuleLibrary.h"
#include "probes/ModuleCrash.h"

#include <cstdio>
#include <new>
#include <ostream>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace modhost::validate {

namespace {

Outcome hostFailure(const std::string &what) {
    Outcome o;
    o.status = Status::Failed;
    o.details = "modhost failed: " + what +
                "\n(this is an error in modhost or in this check, not a rule the module broke; the check could not "
                "finish)";
    return o;
}

#if defined(_WIN32)
LONG WINAPI endOnCrash(EXCEPTION_POINTERS *info) {
    const EXCEPTION_RECORD *r = info->ExceptionRecord;
    std::fprintf(stderr, "modhost: the check's process crashed: exception 0x%08lx at address %p\n",
                 static_cast<unsigned long>(r->ExceptionCode), r->ExceptionAddress);
    std::fflush(stderr);
    sayCrashNote();
    // Ends the process with the exception's code as its exit status.
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

} // namespace

Outcome runGuarded(const Check &check, const CheckContext &context) {
    try {
        return check.run(context);
    } catch (const LoadError &e) {
        // It loaded once before the checks ran; that it did not load again is the library's doing.
        Outcome o;
        o.status = Status::Failed;
        o.details = std::string("the library could not be loaded again for this check: ") + e.what();
        return o;
    } catch (const SessionError &e) {
        // The module is listed, so the library must make it whenever asked.
        Outcome o;
        o.status = Status::Failed;
        o.details = std::string("the check could not make its instances: ") + e.what() +
                    " (makeModule answered null for a module the library lists; a module makes both its instances "
                    "whenever the host asks)";
        return o;
    } catch (const std::bad_alloc &) {
        return hostFailure("out of memory");
    } catch (const std::exception &e) {
        return hostFailure(std::string("exception: ") + e.what());
    } catch (...) {
        return hostFailure("an exception of unknown type");
    }
}

int runCheckChild(const std::vector<Check> &checks, const std::string &name, const CheckContext &context,
                  std::ostream &out, std::ostream &err, const std::function<void()> &checked) {
    const Check *check = nullptr;
    for (const Check &c : checks) {
        if (check == nullptr && name == c.name) {
            check = &c;
        }
    }
    if (check == nullptr) {
        err << "modhost: there is no check named '" << name << "'\n";
        return kExitUsage;
    }
    const Outcome outcome = runGuarded(*check, context);
    if (checked) {
        checked();
    }
    // The result starts a line of its own whatever the module left half-written on the C stream.
    std::fflush(stdout);
    out << '\n' << harness::formatResultLine(outcome) << '\n';
    out.flush();
    if (!out) {
        err << "modhost: cannot write the check's result to standard output\n";
        return kExitOutput;
    }
    return kExitOk;
}

void prepareCheckChildProcess() {
    // A crash report says where the check was: the last calls, the block size and the rate.
    noteOnCrash();
#if defined(_WIN32)
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endOnCrash);
#endif
}

} // namespace modhost::validate
