// prompt_driver: reads lines through modhost's prompt and says what each next() answered, one
// "got ..." line each, for the tests that type at it through a pseudo-terminal.
//
//   prompt_driver [--plain] PIN...     --plain: the prompt without line editing
//
// Exit status: 0 after End, 2 after Error, 3 when the prompt left its SIGINT handler installed or
// the terminal in raw mode.
#include "cli/Prompt.h"

#include <csignal>
#include <iostream>

#if !defined(_WIN32)
#include <termios.h>
#endif

namespace {

bool sigintIsDefault() {
#if defined(_WIN32)
    void (*previous)(int) = std::signal(SIGINT, SIG_DFL);
    return previous == SIG_DFL;
#else
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    return now.sa_handler == SIG_DFL;
#endif
}

// Between lines the terminal is the program's: canonical, echoing, as the prompt found it.
bool terminalIsCooked() {
#if defined(_WIN32)
    return true;
#else
    termios now{};
    return tcgetattr(0, &now) != 0 || (now.c_lflag & ICANON) != 0;
#endif
}

} // namespace

int main(int argc, char **argv) {
    bool plain = false;
    std::vector<std::string> pins;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--plain") {
            plain = true;
        } else {
            pins.push_back(arg);
        }
    }
    std::unique_ptr<modhost::LineSource> prompt =
        plain ? modhost::makePlainPrompt(std::cin, std::cout) : modhost::makePrompt(pins, std::cout);
    if (!prompt->interactive()) {
        std::cout << "error: the prompt says no person types at it\n";
        return 3;
    }
    while (true) {
        std::string line;
        const modhost::LineSource::Status status = prompt->next(line);
        if (!sigintIsDefault()) {
            std::cout << "error: the prompt left its SIGINT handler installed\n";
            return 3;
        }
        if (!terminalIsCooked()) {
            std::cout << "error: the prompt left the terminal in raw mode\n";
            return 3;
        }
        switch (status) {
        case modhost::LineSource::Status::Line: std::cout << "got line [" << line << "]" << std::endl; break;
        case modhost::LineSource::Status::Cancelled: std::cout << "got cancelled" << std::endl; break;
        case modhost::LineSource::Status::End: std::cout << "got end" << std::endl; return 0;
        case modhost::LineSource::Status::Error: std::cout << "got error: " << prompt->problem() << std::endl; return 2;
        }
    }
}
