/*
 * Keeps two process-wide message lists, each with a flag for messages that could not be stored;
 * readers get a copy, plus one fixed line if the flag is set.
 */
#include "instance/HostFailures.h"

namespace modhost {

namespace {
struct Failures {
    std::vector<std::string> messages;
    bool lost = false; // a failure whose message could not be kept
    std::vector<std::string> unowned;
    bool unowned_lost = false;
};
Failures &failures() {
    static Failures f;
    return f;
}
} // namespace

void noteHostFailure(const std::string &message) noexcept {
    try {
        failures().messages.push_back(message);
    } catch (...) {
        // Setting a flag allocates nothing, so it works even when push_back has run out of memory.
        failures().lost = true;
    }
}

std::vector<std::string> hostFailures() {
    std::vector<std::string> out = failures().messages;
    // Losses are not counted: two kept messages and three lost ones give three lines.
    if (failures().lost) {
        out.push_back("modhost ran out of memory while answering a module's call");
    }
    return out;
}

void noteUnownedCallback(const std::string &message) noexcept {
    try {
        // Joining the prefix can allocate and throw too, so it stays inside the try.
        failures().unowned.push_back("module fault: " + message);
    } catch (...) {
        failures().unowned_lost = true;
    }
}

std::vector<std::string> unownedCallbacks() {
    std::vector<std::string> out = failures().unowned;
    if (failures().unowned_lost) {
        out.push_back("module fault: a callback came with a record the host never handed out");
    }
    return out;
}

void clearHostFailures() { failures() = Failures{}; }

} // namespace modhost
