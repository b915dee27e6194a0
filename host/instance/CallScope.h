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

// What a module handed the host's callback entry, as it came.
struct CallbackArgs {
    void *record;
    int32_t opcode;
    int32_t index;
    int32_t value;
    void *ptr;
    float option;
};

// The host-side object of an instance, as the calls into its module know it.
class CallTarget {
  public:
    // A callback that came while the host was calling this instance (or making it) but that is
    // not this instance's to answer: one of the other side's codes, or any callback during
    // makeModule when it reaches the other side's entry. Kept as a broken rule and traced; the
    // module is answered 0 and nothing is acted on.
    virtual void strayCallback(const char *rule, const std::string &message, const CallbackArgs &call) = 0;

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

} // namespace modhost

#endif
