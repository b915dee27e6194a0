// Contract checks of the framework. They stay active in every build, release included.
//
// A check guards an error in module code or a breach of the protocol by the host, never a pin
// value. A failed one reports "Assertion failed: <condition>, file <source>, line <line>" on
// standard error and ends the process; on Windows it goes through the C runtime's _assert, which
// prints the same text. The condition text, source name and line are fixed values that a module
// author sees, given at each check, not the position of the check in this code.
#ifndef SE_SDK2_SE_CONTRACT_H
#define SE_SDK2_SE_CONTRACT_H

namespace se {

[[noreturn]] void ContractFailed(const char *condition, const char *source, unsigned line) noexcept;

inline void Contract(bool holds, const char *condition, const char *source, unsigned line) noexcept {
    if (!holds) {
        ContractFailed(condition, source, line);
    }
}

} // namespace se

#endif
