// CallbackOwner: whose call a callback that reached one side's entry belongs to, and what the host
// does with it, the same on both sides. A callback is answered only by the instance whose call it
// came in (or, with no call running, whose record it names); one that came while the host was
// calling the other side, or during the other side's makeModule, is that instance's fault; one
// that no instance can be named for is noted as unowned. Either way the module is answered 0.
#ifndef MODHOST_CALLBACKOWNER_H
#define MODHOST_CALLBACKOWNER_H

#include "instance/CallScope.h"
#include "instance/HandleRegistry.h"
#include "instance/HostFailures.h"
#include "trace/CallTrace.h"

#include <cstdint>
#include <string>
#include <utility>

namespace modhost {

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

// How the host names a side in what it tells of a callback that reached that side's entry.
struct CallbackSide {
    const char *entry; // "the audio side's": whose callback entry it reached
    const char *other; // "a user-interface instance": an instance of the other side
};

// The trace's record of a callback that came through `call.record`, to `instance` of `side`.
inline CallRecord callbackCall(Side side, const std::string &instance, const CallbackArgs &call) {
    return makeCall(side, CallKind::Callback, instance, call.record, call.opcode, call.index, call.value, call.ptr,
                    call.option);
}

// Traces a callback the host does not act on; the module is answered 0.
inline intptr_t traceUnanswered(CallTrace &trace, CallRecord record) {
    trace.finish(trace.begin(std::move(record)), 0);
    return 0;
}

// A callback that reached `Self`'s entry (`side`). `Self` is an instance class registered in
// HandleRegistry<Self> that gives this function (a friend) record(), checkCallback(record, opcode,
// index), callbackRecord(call) (the trace's record of it) and answerOwned(trace record, call),
// which traces its answer and answers it; m_trace is its trace.
template <class Self> intptr_t routeCallback(const CallbackSide &side, const CallbackArgs &call) {
    const CallOwner<Self> owner = findCallOwner<Self>(call.record, [](const void *r) {
        return HandleRegistry<Self>::findIf([r](const Self &s) { return s.record() != nullptr && s.record() == r; });
    });
    // Allocates only for a callback it does not answer, as checkCaller.
    const auto code = [&call] { return "callback " + std::to_string(call.opcode); };
    if (owner.stray != nullptr) {
        owner.stray->strayCallback(owner.making ? "construction" : "own-record",
                                   code() + (owner.making
                                                 ? std::string(" came during makeModule, at the other side's "
                                                               "callback entry: a module calls the host only "
                                                               "once it has its record")
                                                 : std::string(" came at ") + side.entry +
                                                       " callback entry while the host was calling " + side.other),
                                   call);
        return 0;
    }
    Self *self = owner.self;
    if (self == nullptr) {
        noteUnownedCallback(code() + " came at " + side.entry + " callback entry with " +
                            (call.record == nullptr ? "a null record" : "a record") +
                            " the host never handed out, while the host was calling no instance");
        return 0;
    }
    self->checkCallback(call.record, call.opcode, call.index);
    CallRecord r = self->callbackRecord(call);
    if (self->record() == nullptr || call.record != self->record()) {
        // Not the instance's own record (or none yet): kept as a fault above, not acted on.
        return traceUnanswered(self->m_trace, std::move(r));
    }
    return self->answerOwned(std::move(r), call);
}

} // namespace modhost

#endif
