// Checks of the two records as makeModule hands them over.
#include "validate/checks/CheckSupport.h"
#include "validate/checks/Checks.h"

#include <cstdio>

namespace modhost::validate {

namespace {

// Eight digits after 0x make ten characters and the closing zero, which fit in the 16 bytes: 1
// becomes 0x00000001.
std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Takes the array by reference so that its length is deduced; the reserved blocks of both records
// can be passed whatever their size.
template <std::size_t N> bool allZero(const int32_t (&words)[N]) {
    for (int32_t word : words) {
        if (word != 0) {
            return false;
        }
    }
    return true;
}

// What is wrong with the words both records begin with (magic, version, host_handle, instance),
// or "".
template <class Record> std::string headerProblem(const Record &r, uint32_t magic, int32_t handle) {
    // Stops at the first word that differs, so one message names one cause. The magic goes first:
    // if it is wrong, the record may not be of this kind at all and the later words say little.
    if (r.magic != magic) {
        return "magic is " + hex(r.magic) + ", expected " + hex(magic);
    }
    if (r.version != 1) {
        return "version is " + std::to_string(r.version) + ", expected 1";
    }
    if (r.host_handle != handle) {
        return "host_handle is " + std::to_string(r.host_handle) + ", expected makeModule's fourth argument " +
               std::to_string(handle);
    }
    return r.instance == nullptr ? "instance is null" : "";
}

// Makes the instance in separate steps, unlike a session, so that the record can be read before
// any call has been dispatched into it.
Outcome audioRecord(const CheckContext &context) {
    Probe probe(context);
    AudioInstance host(probe.trace());
    SEModuleRecord *r = host.make(probe.library(), context.module);
    if (r == nullptr) {
        return probe.fail("makeModule made no audio-side instance");
    }
    // Attached before its words are judged. A record that passes stays with the host object when
    // the function returns; one that fails is detached first.
    host.attach(r);
    std::string problem = headerProblem(*r, SE_MODULE_RECORD_MAGIC, host.handle());
    if (problem.empty()) {
        // Looked at only when the header is in order, so an earlier problem is never overwritten
        // by a later one.
        if (r->dispatcher == nullptr || r->process_function == nullptr || r->event_function == nullptr) {
            problem = "an entry (dispatcher, process or event) is null";
        } else if (r->reserved1 != 0 || !allZero(r->reserved2)) {
            problem = "a reserved word is not 0";
        }
    }
    if (!problem.empty()) {
        // A record this wrong cannot be trusted with DM_CLOSE: the instance is left to the process.
        host.attach(nullptr);
        return probe.fail("the audio-side record right after makeModule: " + problem);
    }
    return probe.pass();
}

// Runs the same steps as audioRecord on the other kind of record, which has a single entry, the
// dispatcher, and one block of reserved words.
Outcome guiRecord(const CheckContext &context) {
    Probe probe(context);
    GuiInstance host(probe.trace());
    SEGuiRecord *r = host.make(probe.library(), context.module);
    if (r == nullptr) {
        return probe.fail("makeModule made no user-interface instance");
    }
    host.attach(r);
    std::string problem = headerProblem(*r, SE_GUI_RECORD_MAGIC, host.handle());
    if (problem.empty()) {
        if (r->dispatcher == nullptr) {
            problem = "the dispatcher entry is null";
        } else if (!allZero(r->reserved)) {
            problem = "a reserved word is not 0";
        }
    }
    if (!problem.empty()) {
        // Detached before returning for the same reason as in audioRecord, because the host object
        // is destroyed on the way out.
        host.attach(nullptr);
        return probe.fail("the user-interface record right after makeModule: " + problem);
    }
    return probe.pass();
}

// Starts a session and does nothing further with it: calls made during construction have already
// been noted by the time startSession returns.
Outcome quietConstruction(const CheckContext &context) {
    Probe probe(context);
    auto session = probe.startSession();
    return probe.faultsOf(*session, {"construction"});
}

} // namespace

std::vector<Check> recordChecks() {
    return {
        {"records.audio",
         "Right after makeModule the audio-side record holds magic 0x5345504C, version 1, the host's handle, its "
         "instance, set entries and zero reserved words.",
         audioRecord},
        {"records.gui",
         "Right after makeModule the user-interface record holds magic 0x5345504D, version 1, the host's handle, "
         "its instance, a dispatcher and zero reserved words.",
         guiRecord},
        {"records.quiet-construction",
         "makeModule makes no host call: an instance calls the host only once it "
         "has been handed over.",
         quietConstruction},
    };
}

} // namespace modhost::validate
