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

// The host-side object of an instance, as the calls into its module know it.
class CallTarget {
  public:
    // A callback that came while the host was calling this instance (or making it) but that is
    // not this instance's to answer: one of the other side's codes, or any callback during
    // makeModule when it reaches the other side's entry. Kept as a broken rule and traced; the
    // module is answered 0 and nothing is acted on.
    virtual void strayCallback(const char *rule, const std::string &message, const void *record, int32_t opcode,
                               int32_t index, int32_t value, void *ptr, float option) = 0;

  protected:
    CallTarget() = default;
    ~CallTarget() = default;
    CallTarget(const CallTarget &) = default;
    CallTarget &operator=(const CallTarget &) = default;
};

class CallScope {
  public:
    // A call into the instance's module (dispatcher, process or event entry), or the library's
    // makeModule making it.
    enum class Kind { Call, Making };
    struct Call {
        CallTarget *target;
        Kind kind;
    };

    // `callee` is the host-side object of the instance called (null for the library's exports).
    explicit CallScope(CallTarget *callee, Kind kind = Kind::Call) {
        State &s = state();
        if (s.depth < kDepth) {
            s.calls[s.depth] = Call{callee, kind};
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
            if (s.calls[k].target == callee) {
                return true;
            }
        }
        return false;
    }
    // The call the host is in on this thread, innermost first: the instance whose module may call
    // back now. Null when the host calls nothing, or nests past what the list holds.
    static const Call *innermost() {
        const State &s = state();
        if (s.depth == 0 || s.depth > kDepth) {
            return nullptr;
        }
        return &s.calls[s.depth - 1];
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
        Call calls[kDepth];
        std::size_t depth;
        int answering;
    };
    // Each thread has its own calls: a callback is judged by the call running on its own thread.
    static State &state() {
        thread_local State s{};
        return s;
    }
};

// Whom a callback that reached `Self`'s entry belongs to, found without reading anything at the
// address the module named: the instance whose call runs on this thread when it is a `Self`
// (`stray` false), else the innermost call's target (`stray` true: a callback to the wrong side,
// or during the other side's makeModule). With no call running, the `Self` whose record `record`
// is, by its address alone. `making` tells a makeModule under way.
template <class Self> struct CallOwner {
    Self *self = nullptr;
    CallTarget *stray = nullptr;
    bool making = false;
};
template <class Self, class FindByRecord> CallOwner<Self> findCallOwner(const void *record, FindByRecord &&find) {
    CallOwner<Self> owner;
    const CallScope::Call *call = CallScope::innermost();
    if (call == nullptr || call->target == nullptr) {
        owner.self = record != nullptr ? find(record) : nullptr;
        return owner;
    }
    owner.making = call->kind == CallScope::Kind::Making;
    owner.self = dynamic_cast<Self *>(call->target);
    if (owner.self == nullptr) {
        owner.stray = call->target;
    }
    return owner;
}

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
