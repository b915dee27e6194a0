// modhost: loads a module library and drives it as the host application would.
#include "ModhostCli.h"

#include <cstdio>
#include <iostream>

#if defined(_WIN32)
#include <io.h>
#define MODHOST_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define MODHOST_ISATTY(fd) isatty(fd)
#endif

int main(int argc, char **argv) {
    try {
        return modhost::modhostMain(argc, argv, std::cin, std::cout, std::cerr, MODHOST_ISATTY(0) != 0);
    } catch (const std::exception &e) {
        std::cerr << "modhost: host error: " << e.what() << '\n';
        return 2;
    }
}
