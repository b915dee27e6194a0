// HostFailures: failures of the host's own (memory ran out) met while answering a module's call.
// They cannot be thrown back through the module, so they are kept here, and the session that
// sees any ends with its own status once the module's call has returned.
#ifndef MODHOST_HOSTFAILURES_H
#define MODHOST_HOSTFAILURES_H

#include "instance/CallScope.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace modhost {

// Never throws: when even the message cannot be kept, a fixed one stands for it.
void noteHostFailure(const std::string &message) noexcept;
std::vector<std::string> hostFailures();
// Also forgets the unowned callbacks.
void clearHostFailures();

// Callbacks that no instance can be named for: they came while the host was calling nothing, with a
// record it never handed out. They are the module's faults, kept as messages.
void noteUnownedCallback(const std::string &message) noexcept;
std::vector<std::string> unownedCallbacks();

// Runs the host's answer to callback `opcode` with nothing thrown back into the module: a failure
// is noted and the module is answered 0.
template <class Answer> intptr_t answerGuarded(int32_t opcode, Answer &&answer) noexcept {
    const CallScope::Answering answering;
    try {
        return answer();
    } catch (const std::bad_alloc &) {
        noteHostFailure("modhost ran out of memory while answering callback " + std::to_string(opcode));
    } catch (const std::exception &e) {
        noteHostFailure("modhost failed while answering callback " + std::to_string(opcode) + ": " + e.what());
    } catch (...) {
        noteHostFailure("modhost failed while answering callback " + std::to_string(opcode));
    }
    return 0;
}

} // namespace modhost

#endif
