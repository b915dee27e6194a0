#include "instance/HostFailures.h"

namespace modhost {

namespace {
struct Failures {
    std::vector<std::string> messages;
    bool lost = false; // a failure whose message could not be kept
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
        failures().lost = true;
    }
}

std::vector<std::string> hostFailures() {
    std::vector<std::string> out = failures().messages;
    if (failures().lost) {
        out.push_back("modhost ran out of memory while answering a module's call");
    }
    return out;
}

void clearHostFailures() { failures() = Failures{}; }

} // namespace modhost
