// modhost: loads a module library and drives it as the host application would.
#include "cli/ModhostCli.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <new>

#if defined(_WIN32)
#include <io.h>
#define MODHOST_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define MODHOST_ISATTY(fd) isatty(fd)
#endif

int main(int argc, char **argv) {
#if !defined(_WIN32)
    // A reader that goes away (`modhost ... | head -1`) makes a write fail instead of ending the
    // process, so the instances are closed and the trace file is completed.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    try {
        return modhost::modhostMain(argc, argv, std::cin, std::cout, std::cerr, MODHOST_ISATTY(0) != 0);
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
