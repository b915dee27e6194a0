// CallScope: which instances the host is calling into right now. A module may call the host only
// while a host call into that same instance runs; the callbacks check it against this list.
//
// The list is a fixed array: entering a call allocates nothing, so the host never disturbs a
// module's allocation counts or takes an allocation that a test means to fail.
#ifndef MODHOST_CALLSCOPE_H
#define MODHOST_CALLSCOPE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace modhost {

class CallScope {
  public:
    // `callee` is the host-side object of the instance called (null for the library's exports).
    explicit CallScope(const void *callee) {
        State &s = state();
        if (s.depth < kDepth) {
            s.calls[s.depth] = callee;
        }
        ++s.depth;
    }
    ~CallScope() { --state().depth; }
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

    static bool running(const void *callee) {
        const State &s = state();
        if (s.depth > kDepth) {
            return true; // nested past what the list holds: give the module the benefit of the doubt
        }
        for (std::size_t k = 0; k < s.depth; ++k) {
            if (s.calls[k] == callee) {
                return true;
            }
        }
        return false;
    }
    static bool any() { return state().depth > 0; }
    // The module runs: the host called into it and is not answering one of its callbacks.
    static bool moduleRunning() { return state().depth > 0 && state().answering == 0; }

    // Marks the host answering a callback.
    class Answering {
      public:
        Answering() { ++state().answering; }
        ~Answering() { --state().answering; }
        Answering(const Answering &) = delete;
        Answering &operator=(const Answering &) = delete;
    };

  private:
    static constexpr std::size_t kDepth = 256;
    struct State {
        const void *calls[kDepth];
        std::size_t depth;
        int answering;
    };
    // The host drives its instances from one thread, as the protocol requires.
    static State &state() {
        static State s{};
        return s;
    }
};

// The rules a callback breaks by where it comes from, the same on both sides: `own` is the record
// the host holds for `callee` (null while makeModule runs), `record` the one the callback names.
// Each broken rule goes to fault(rule, message); answers false when the instance is not set up
// yet, so nothing else about the call can be judged. Nothing is allocated unless a rule is
// broken: the host must not disturb a module's allocation counts or fail its allocations for it.
template <class Fault>
bool checkCaller(const void *own, const void *record, const void *callee, int32_t opcode, Fault &&fault) {
    const auto call = [opcode] { return "callback " + std::to_string(opcode); };
    if (own == nullptr) {
        fault("construction", call() + " came during makeModule: a module calls the host only once it has its record");
        return false;
    }
    if (record != own) {
        fault("own-record", call() + " came with another record than the instance's own");
    } else if (!CallScope::running(callee)) {
        fault("own-record", call() + " came while the host was not calling this instance" +
                                std::string(CallScope::any() ? " (it was calling another one)" : ""));
    }
    return true;
}

} // namespace modhost

#endif
