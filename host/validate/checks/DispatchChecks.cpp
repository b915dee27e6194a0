// Checks of both dispatchers against opcodes the protocol does not define.
#include "validate/checks/CheckSupport.h"
#include "validate/checks/Checks.h"

#include <climits>

namespace modhost::validate {

namespace {

// Opcodes past the defined ones (a dense stretch, then a sample up to 1000) and negatives.
std::vector<int32_t> undefinedOpcodes(int32_t first_undefined) {
    std::vector<int32_t> out;
    for (int32_t op = first_undefined; op < 64; ++op) {
        out.push_back(op);
    }
    for (int32_t op = 64; op <= 1000; op += 37) {
        out.push_back(op);
    }
    for (int32_t op : {-1, -2, -13, -100, -1000, INT_MIN, INT_MAX}) {
        out.push_back(op);
    }
    return out;
}

template <class Instance>
Outcome probeUndefined(Probe &probe, Instance &instance, int32_t first_undefined, const char *side) {
    for (int32_t op : undefinedOpcodes(first_undefined)) {
        const std::size_t before = probe.trace().count();
        const intptr_t answer = instance.dispatch(op, 1, 2, nullptr, 0.5f);
        if (answer != 0) {
            return probe.fail(std::string("the ") + side + " dispatcher answered " + std::to_string(answer) +
                              " to undefined opcode " + std::to_string(op) +
                              "; an opcode it does not know is "
                              "answered with 0");
        }
        if (probe.trace().count() != before + 1) {
            return probe.fail(std::string("the ") + side + " dispatcher called the host for undefined opcode " +
                              std::to_string(op) + "; an opcode it does not know changes nothing");
        }
    }
    return probe.pass();
}

Outcome undefinedAudio(const CheckContext &context) {
    Probe probe(context);
    auto session = probe.startSession();
    const Outcome o = probeUndefined(probe, session->audio(), 14, "audio-side");
    if (o.status != Status::Passed) {
        return o;
    }
    exercise(*session); // still whole afterwards
    session->finish();
    return probe.pass();
}

Outcome undefinedGui(const CheckContext &context) {
    Probe probe(context);
    auto session = probe.startSession();
    const Outcome o = probeUndefined(probe, session->gui(), 13, "user-interface");
    if (o.status != Status::Passed) {
        return o;
    }
    exercise(*session);
    session->finish();
    return probe.pass();
}

} // namespace

std::vector<Check> dispatchChecks() {
    return {
        {"dispatch.unknown-audio",
         "Every audio-side dispatcher opcode the protocol does not define (above 13, and negative ones) is answered "
         "with 0 and calls nothing.",
         undefinedAudio},
        {"dispatch.unknown-gui",
         "Every user-interface dispatcher opcode the protocol does not define (above 12, and negative ones) is "
         "answered with 0 and calls nothing.",
         undefinedGui},
    };
}

} // namespace modhost::validate
