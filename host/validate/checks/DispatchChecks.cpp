// Checks of both dispatchers against opcodes the protocol does not define.
#include "validate/checks/CheckSupport.h"
#include "validate/checks/Checks.h"

#include <climits>
#include <cstring>
#include <random>

namespace modhost::validate {

namespace {

// Every opcode from the first undefined one up to kDense and from -kDense to -1, then a sample of the
// whole 32-bit range drawn from the run's seed, with its limits.
constexpr int32_t kDense = 4096;
constexpr int kSampled = 2048;

std::vector<int32_t> undefinedOpcodes(int32_t first_undefined, uint64_t seed) {
    std::vector<int32_t> out;
    for (int32_t op = first_undefined; op <= kDense; ++op) {
        out.push_back(op);
    }
    for (int32_t op = -1; op >= -kDense; --op) {
        out.push_back(op);
    }
    for (int32_t op : {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, 0x10000, 0xFFFF, -0x10000}) {
        out.push_back(op);
    }
    std::mt19937_64 random(seed);
    for (int k = 0; k < kSampled; ++k) {
        const auto op = static_cast<int32_t>(static_cast<uint32_t>(random()));
        if (op >= first_undefined || op < 0) {
            out.push_back(op);
        }
    }
    return out;
}

// The argument sets every undefined opcode comes with in turn: 0, small, negative and extreme
// values; the pointer null, a zeroed buffer of the host's or an address no target maps. Index and
// value are addresses too in two of them: 0x10 lies in the first page, which no target maps, and
// -16 (0xFFFFFFF0) is above every process's own memory on 32-bit Linux and Windows alike and, as a
// sign-extended address, on 64-bit Linux. A module that reads or writes through any argument of
// an opcode it does not know crashes on them everywhere.
enum class Pointer { Null, Buffer, LowUnmapped, HighUnmapped };
struct Arguments {
    int32_t index, value;
    Pointer pointer;
    float option;
};
constexpr int32_t kLowUnmapped = 0x10;
constexpr int32_t kHighUnmapped = -16;
constexpr Arguments kArguments[] = {
    {0, 0, Pointer::Null, 0.0f},
    {1, 2, Pointer::Buffer, 0.5f},
    {-1, -1, Pointer::Null, -1.0f},
    {INT_MAX, INT_MIN, Pointer::Buffer, 1e30f},
    {kLowUnmapped, kLowUnmapped, Pointer::LowUnmapped, 1e-30f},
    {kHighUnmapped, kHighUnmapped, Pointer::HighUnmapped, 44100.0f},
};

void *pointerOf(Pointer pointer, unsigned char *buffer) {
    switch (pointer) {
    case Pointer::Null: return nullptr;
    case Pointer::Buffer: return buffer;
    case Pointer::LowUnmapped: return reinterpret_cast<void *>(static_cast<intptr_t>(kLowUnmapped));
    case Pointer::HighUnmapped: return reinterpret_cast<void *>(static_cast<intptr_t>(kHighUnmapped));
    }
    return nullptr;
}

const char *pointerText(Pointer pointer) {
    switch (pointer) {
    case Pointer::Null: return "null";
    case Pointer::Buffer: return "to a zeroed buffer";
    case Pointer::LowUnmapped: return "0x10, an address no process maps";
    case Pointer::HighUnmapped: return "-16 (0xFFFFFFF0), an address no process maps";
    }
    return "";
}

template <class Instance>
Outcome probeUndefined(Probe &probe, Instance &instance, int32_t first_undefined, const char *side, uint64_t seed) {
    // Room for whatever a module might read or write through a pointer it was not meant to use.
    alignas(16) unsigned char buffer[256];
    for (int32_t op : undefinedOpcodes(first_undefined, seed)) {
        for (const Arguments &a : kArguments) {
            std::memset(buffer, 0, sizeof buffer);
            const std::size_t before = probe.trace().count();
            const intptr_t answer = instance.dispatch(op, a.index, a.value, pointerOf(a.pointer, buffer), a.option);
            const auto call = [&] {
                return "undefined opcode " + std::to_string(op) + " (index " + std::to_string(a.index) + ", value " +
                       std::to_string(a.value) + ", pointer " + pointerText(a.pointer) + ")";
            };
            if (answer != 0) {
                return probe.fail(std::string("the ") + side + " dispatcher answered " + std::to_string(answer) +
                                  " to " + call() + "; an opcode it does not know is answered with 0");
            }
            if (probe.trace().count() != before + 1) {
                return probe.fail(std::string("the ") + side + " dispatcher called the host for " + call() +
                                  "; an opcode it does not know changes nothing");
            }
            if (!instance.alive()) {
                return probe.fail(std::string("the ") + side + " instance is gone after " + call());
            }
        }
    }
    return probe.pass();
}

Outcome undefinedAudio(const CheckContext &context) {
    Probe probe(context);
    auto session = probe.startSession();
    const Outcome o = probeUndefined(probe, session->audio(), 14, "audio-side", context.seed);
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
    const Outcome o = probeUndefined(probe, session->gui(), 13, "user-interface", context.seed);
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
         "Every audio-side dispatcher opcode the protocol does not define (14 to 4096, -1 to -4096, and a sample of "
         "the whole 32-bit range from the run's seed, each with several sets of arguments, addresses no process maps "
         "among them) is answered with 0 and calls nothing.",
         undefinedAudio},
        {"dispatch.unknown-gui",
         "Every user-interface dispatcher opcode the protocol does not define (13 to 4096, -1 to -4096, and a "
         "sample of the whole 32-bit range from the run's seed, each with several sets of arguments, addresses no "
         "process maps among them) is answered with 0 and calls nothing.",
         undefinedGui},
    };
}

} // namespace modhost::validate
