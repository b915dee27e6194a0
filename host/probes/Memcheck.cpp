#include "probes/Memcheck.h"

#include <cstdlib>
#include <sstream>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace modhost {

namespace {

#if !defined(_WIN32)
// valgrind's path from PATH, or "".
std::string findValgrind() {
    const char *path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/valgrind";
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}
#endif

} // namespace

std::string memcheckProblem() {
#if defined(_WIN32)
    return "--memcheck runs children under valgrind, which is not there on Windows";
#elif defined(__SANITIZE_ADDRESS__)
    return "--memcheck runs children under valgrind, which cannot run a build with AddressSanitizer (use a build "
           "without it, such as linux32)";
#else
    return findValgrind().empty() ? "--memcheck runs children under valgrind, which is not installed (not on PATH)"
                                  : std::string();
#endif
}

void underMemcheck(std::string &program, std::vector<std::string> &arguments) {
#if defined(_WIN32)
    (void)program;
    (void)arguments;
#else
    std::vector<std::string> wrapped = {"--tool=memcheck",
                                        "--quiet",
                                        "--error-exitcode=" + std::to_string(kMemcheckErrorStatus),
                                        "--leak-check=no",
                                        "--child-silent-after-fork=yes",
                                        program};
    wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
    arguments = std::move(wrapped);
    program = findValgrind();
#endif
}

namespace {

// The message of a line of memcheck's ("==1234== Invalid write of size 1"), "" for a blank one
// ("==1234== "); false for a line that is not memcheck's.
bool memcheckLine(const std::string &line, std::string &message) {
    if (line.size() < 4 || line.compare(0, 2, "==") != 0) {
        return false;
    }
    const std::size_t end = line.find("==", 2);
    if (end == std::string::npos) {
        return false;
    }
    message = line.size() > end + 3 ? line.substr(end + 3) : std::string();
    return true;
}

} // namespace

std::string memcheckError(const std::string &standard_error) {
    std::istringstream lines(standard_error);
    std::string line, message;
    while (std::getline(lines, line)) {
        if (memcheckLine(line, message) && !message.empty() && message[0] != ' ') {
            return message;
        }
    }
    return {};
}

std::string memcheckFirstReport(const std::string &standard_error, std::size_t limit) {
    std::istringstream lines(standard_error);
    std::string line, message, report;
    bool in_report = false;
    while (std::getline(lines, line)) {
        const bool own = memcheckLine(line, message);
        if (!in_report) {
            in_report = own && !message.empty() && message[0] != ' ';
        } else if (!own || message.empty()) {
            break; // the blank line after the error's stacks
        }
        if (in_report) {
            if (report.size() + line.size() + 1 > limit) {
                report += "...\n";
                break;
            }
            report += line + '\n';
        }
    }
    return report;
}

} // namespace modhost
