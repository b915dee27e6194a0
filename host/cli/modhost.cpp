// modhost: loads a module library and drives it as the host application would.
#include "cli/ModhostCli.h"
#include "commands/ExitStatus.h"
#include "platform/Paths.h"
#include "probes/ModuleCrash.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#define MODHOST_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define MODHOST_ISATTY(fd) isatty(fd)
#endif

#if defined(__SANITIZE_ADDRESS__)
// A sanitizer's report of the module's bad access (or undefined behaviour, which this build stops
// at) ends the process as modhost's own handler of a crash would, with the status of a module's
// crash. (The sanitizer build has both sanitizers or neither.)
extern "C" const char *__asan_default_options() { return "exitcode=8"; }
extern "C" const char *__ubsan_default_options() { return "exitcode=8"; }
#endif

int main(int argc, char **argv) {
#if !defined(_WIN32)
    // A reader that goes away (`modhost ... | head -1`) makes a write fail instead of ending the
    // process, so the instances are closed and the trace file is completed.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // A module that crashes or aborts while this process hosts it ends it with a status of its
    // own, the same on every target (the validator's and fuzzer's children report it too; a child
    // of many fuzz sessions ends as the child of one would).
    // The commands that do are marked so in the table of commands (`validate` only with
    // --in-process).
    const bool hosts = modhost::modhostHostsModule(argc, argv);
    if (hosts) {
        modhost::endOnModuleCrash(modhost::kExitModuleCrash, modhost::kExitModuleAbort);
    }
#if defined(_WIN32)
    // Texts and paths are UTF-8 inside and so they are printed.
    SetConsoleOutputCP(CP_UTF8);
#endif
    const std::vector<std::string> arguments = modhost::programArguments(argc, argv);
    std::vector<const char *> utf8_argv;
    for (const std::string &a : arguments) {
        utf8_argv.push_back(a.c_str());
    }
    utf8_argv.push_back(nullptr);
    try {
        return modhost::modhostMain(static_cast<int>(arguments.size()), utf8_argv.data(), std::cin, std::cout,
                                    std::cerr, MODHOST_ISATTY(0) != 0);
    } catch (const std::bad_alloc &) {
        std::fputs("modhost: out of memory: modhost could not get the memory it needed and stopped\n", stderr);
        return modhost::kExitOutOfMemory;
    } catch (const std::exception &e) {
        std::cerr << "modhost: internal error: " << e.what() << '\n';
        return modhost::kExitInternal;
    } catch (...) {
        std::fputs("modhost: internal error\n", stderr);
        return modhost::kExitInternal;
    }
}
