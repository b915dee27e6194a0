// Checks of the pin descriptions the audio side gives with DM_GET_PIN_PROPERTIES.
#include "validate/checks/CheckSupport.h"
#include "validate/checks/Checks.h"

#include <cstring>

namespace modhost::validate {

namespace {

// Bounds the walk over the pins, so a module that answers every index still lets the check end.
// The last pin that can pass has index 998, since index 999 must already answer 0.
constexpr int32_t kPinLimit = 1000;

// An audio-side instance made and handed over, not opened.
struct Described {
    // The record is attached in the constructor, so the check can dispatch at once. A failed make
    // shows only through alive(), which each check tests before its first call.
    explicit Described(Probe &probe) : host(probe.trace()) { host.attach(host.make(probe.library(), probe.module())); }
    AudioInstance host;
};

// Both ends are included: 0 and 8 pass, -1 and 9 do not.
bool validDatatype(int32_t t) { return t >= 0 && t <= 8; }

// Asks for index 0, 1 and so on until the first answer of 0, judging each description as it comes.
// The count reached is then the number of pins, and the indices behind it are tried for stray
// answers.
Outcome descriptions(const CheckContext &context) {
    Probe probe(context);
    Described d(probe);
    if (!d.host.alive()) {
        return probe.fail("makeModule made no audio-side instance");
    }
    int32_t count = 0;
    for (; count < kPinLimit; ++count) {
        // A zeroed record for each index, so a field the module leaves unwritten reads as null or
        // 0 and not as the value of the pin before.
        SEPinProperties p{};
        if (d.host.dispatch(DM_GET_PIN_PROPERTIES, count, 0, &p) == 0) {
            break;
        }
        const std::string pin = "pin " + std::to_string(count) + ": ";
        // The null test must come first, since strnlen reads through the pointer. strnlen stops
        // after 4096 bytes and returns 4096 when it met no zero, so the longest name accepted has
        // 4095 bytes.
        if (p.name == nullptr || strnlen(p.name, 4096) == 4096) {
            return probe.fail(pin + "the name is null or not zero-terminated within 4096 bytes");
        }
        if (p.direction != DR_IN && p.direction != DR_OUT) {
            return probe.fail(pin + "direction " + std::to_string(p.direction) +
                              " is neither DR_IN (0) nor DR_OUT (1)");
        }
        if (!validDatatype(p.datatype)) {
            return probe.fail(pin + "data type " + std::to_string(p.datatype) + " is not one the host knows");
        }
        // Flag bits the host has no name for are the host's own; only the patch-store rule binds.
        if ((p.flags & IO_PATCH_STORE) != 0 && (p.flags & IO_PRIVATE) == 0 && p.direction != DR_OUT &&
            (p.flags & IO_UI_COMMUNICATION) == 0) {
            // The direction was checked above, so a pin that gets here is a DR_IN pin with
            // IO_PATCH_STORE and neither of the two other flags.
            return probe.fail(pin + "IO_PATCH_STORE on an input needs IO_PRIVATE or IO_UI_COMMUNICATION");
        }
    }
    // True only if the loop ran out without a break, that is, if indices 0 to 999 were all
    // answered.
    if (count == kPinLimit) {
        return probe.fail("DM_GET_PIN_PROPERTIES answered 1 for every index up to " + std::to_string(kPinLimit) +
                          "; the host asks 0, 1, ... until it answers 0");
    }
    // No gap: nothing past the end answers again.
    for (int32_t i = count + 1; i < count + 64; ++i) {
        // With 4 pins described, indices 5 to 67 are tried; index 4 has already answered 0 and
        // ended the walk.
        SEPinProperties p{};
        if (d.host.dispatch(DM_GET_PIN_PROPERTIES, i, 0, &p) != 0) {
            return probe.fail("pin " + std::to_string(count) + " is not described but pin " + std::to_string(i) +
                              " is: the descriptions must run 0..n-1 without a gap");
        }
    }
    return probe.pass();
}

// Hands the module a record filled with a known pattern for indices that should describe no pin,
// and compares all its bytes afterwards.
Outcome untouchedOnFalse(const CheckContext &context) {
    Probe probe(context);
    Described d(probe);
    if (!d.host.alive()) {
        return probe.fail("makeModule made no audio-side instance");
    }
    const int32_t count = static_cast<int32_t>(d.host.describePins(kPinLimit).size());
    // Just past the end, further past it, negative, and 1073741824, which a module using the index
    // without a range test would turn into a far-off address.
    for (int32_t i : {count, count + 1, count + 100, -1, -1000, 1 << 30}) {
        SEPinProperties p;
        // A pattern other than zero is needed: a module that clears the record before refusing the
        // index would go unseen in a zeroed one. Filling and copying whole records also makes the
        // padding bytes equal, so memcmp can compare everything.
        std::memset(&p, 0xA5, sizeof p);
        SEPinProperties pattern;
        std::memcpy(&pattern, &p, sizeof p);
        // The dispatch stands first, so the comparison sees the record after the call. An index
        // answered with something other than 0 is not judged here.
        if (d.host.dispatch(DM_GET_PIN_PROPERTIES, i, 0, &p) == 0 && std::memcmp(&p, &pattern, sizeof p) != 0) {
            return probe.fail("DM_GET_PIN_PROPERTIES for index " + std::to_string(i) +
                              " answered 0 but wrote into the host's record; an index that describes no pin "
                              "leaves the record as it was");
        }
    }
    return probe.pass();
}

Outcome stable(const CheckContext &context) {
    Probe probe(context);
    Described d(probe);
    if (!d.host.alive()) {
        return probe.fail("makeModule made no audio-side instance");
    }
    // Both passes run to their end before anything is compared, so a description that changes once
    // the whole list has been read is found too.
    const std::vector<PinDescription> first = d.host.describePins(kPinLimit);
    const std::vector<PinDescription> second = d.host.describePins(kPinLimit);
    // Must come before the loop, which uses one index for both lists: with 4 and then 3 pins,
    // second[3] would lie past the end.
    if (first.size() != second.size()) {
        return probe.fail("asked twice, the module described " + std::to_string(first.size()) + " and then " +
                          std::to_string(second.size()) + " pins");
    }
    for (std::size_t k = 0; k < first.size(); ++k) {
        const PinDescription &a = first[k], &b = second[k];
        if (a.name != b.name || a.direction != b.direction || a.datatype != b.datatype || a.flags != b.flags) {
            return probe.fail("pin " + std::to_string(k) + " was described differently when asked a second time");
        }
    }
    return probe.pass();
}

} // namespace

std::vector<Check> pinChecks() {
    return {
        {"pins.descriptions",
         "Pin descriptions answer for 0..n-1 without a gap, then 0 within 1000; names are readable; direction, data "
         "type and flags are valid, and an IO_PATCH_STORE input carries IO_PRIVATE or IO_UI_COMMUNICATION.",
         descriptions},
        {"pins.untouched-on-false",
         "An index that describes no pin answers 0 and writes nothing into the host's record.", untouchedOnFalse},
        {"pins.stable", "Asked twice, the pin descriptions are the same.", stable},
    };
}

} // namespace modhost::validate
