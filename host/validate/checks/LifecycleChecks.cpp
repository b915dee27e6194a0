// Checks of an instance's life: settings, open, processing, close, again and again, and many
// at once; the rules every callback is held to; what the process path allocates.
#include "probes/AllocationCounter.h"
#include "validate/checks/CheckSupport.h"
#include "validate/checks/Checks.h"

namespace modhost::validate {

namespace {

// Runs 7 rates by 6 block sizes, 42 sessions in all, each made afresh so that no case inherits
// state from the one before. The first case with a fault ends the check and its outcome is handed
// back as it is.
Outcome settings(const CheckContext &context) {
    Probe probe(context);
    const float rates[] = {1000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 768000.0f};
    const int32_t sizes[] = {1, 2, 64, 1024, 4096, 16384};
    for (float rate : rates) {
        for (int32_t size : sizes) {
            SessionSettings s;
            s.sample_rate = rate;
            s.block_size = size;
            auto session = probe.startSession(s);
            session->audio().processBlock();
            // The second block runs on whatever state the first one left, which a single call
            // would not exercise.
            session->audio().processBlock();
            session->finish();
            // Asked after finish, so that a fault recorded while closing counts too.
            const Outcome o = probe.faultsOf(*session, {"process-entry"});
            if (o.status != Status::Passed) {
                return o;
            }
        }
    }
    return probe.pass();
}

// Compares live heap bytes before and after 100 whole cycles. What a cycle allocates and gives
// back cancels out; only what stays behind counts.
Outcome cycles(const CheckContext &context) {
    Probe probe(context);
    if (!allocationsCounted()) {
        return probe.skip("heap use cannot be counted on this platform");
    }
    const auto once = [&] {
        auto session = probe.startSession();
        exercise(*session);
        session->finish();
    };
    // Two cycles run uncounted, so that memory taken once and kept for later sessions is already
    // there when the first count is made. Without them such one-time allocations would look like
    // growth.
    once();
    once();
    // Switched off before the first count and on again only after the second, so both counts are
    // made under the same setting.
    probe.keepTail(false);
    const AllocationCounts before = allocationCounts();
    constexpr int kCycles = 100;
    for (int k = 0; k < kCycles; ++k) {
        once();
    }
    const AllocationCounts after = allocationCounts();
    probe.keepTail(true);
    // Only growth fails; a smaller total passes. If each cycle kept 16 bytes, 100 cycles would
    // leave the total 1600 bytes higher and the message would say 1600.
    if (after.live_bytes > before.live_bytes) {
        return probe.fail(std::to_string(after.live_bytes - before.live_bytes) + " bytes stayed allocated after " +
                          std::to_string(kCycles) +
                          " make/open/process/close cycles; an instance closed must give "
                          "back all it took");
    }
    return probe.pass();
}

// Keeps 100 sessions open together, drives them in turns, then changes and drives the first alone
// and looks for any effect on the others. The sessions are closed only at the end, so the
// comparison is made while all are alive.
Outcome manyInstances(const CheckContext &context) {
    Probe probe(context);
    constexpr int kInstances = 100;
    std::vector<std::unique_ptr<Session>> sessions;
    for (int k = 0; k < kInstances; ++k) {
        sessions.push_back(probe.startSession());
    }
    // Driven in turns; each instance's callbacks must carry its own record.
    for (int round = 0; round < 2; ++round) {
        // A whole round passes over every session before the next begins. The second time a
        // session is driven, the 99 others have run in between, so state shared among instances
        // has had its chance to be overwritten.
        for (auto &s : sessions) {
            exercise(*s);
        }
    }
    // Driving one changes nothing another holds: the host's values of the others stay as set.
    GuiInstance &first = sessions.front()->gui();
    // texts[k][p] is the text of pin p in session k, taken after the shared rounds and before the
    // first session is changed. Taken earlier, it would count the rounds' own changes as faults.
    std::vector<std::vector<std::string>> texts;
    for (auto &s : sessions) {
        std::vector<std::string> t;
        for (std::size_t p = 0; p < s->gui().pinCount(); ++p) {
            t.push_back(s->gui().text(static_cast<int32_t>(p)));
        }
        texts.push_back(std::move(t));
    }
    for (std::size_t p = 0; p < first.pinCount(); ++p) {
        if (first.pin(static_cast<int32_t>(p))->description.datatype == DT_TEXT) {
            first.setText(static_cast<int32_t>(p), "changed in one instance only");
        }
    }
    // Setting the texts alone is not enough: the module must also run with them before a leak into
    // another instance could show.
    exercise(*sessions.front());
    // Starts at 1 because session 0 was changed on purpose. The message counts instances from 1,
    // so k = 1 is reported as instance 2.
    for (std::size_t k = 1; k < sessions.size(); ++k) {
        for (std::size_t p = 0; p < sessions[k]->gui().pinCount(); ++p) {
            // Every pin is compared through its text, whatever its data type.
            if (sessions[k]->gui().text(static_cast<int32_t>(p)) != texts[k][p]) {
                return probe.fail("driving instance 1 changed pin " + std::to_string(p) + " of instance " +
                                  std::to_string(k + 1));
            }
        }
    }
    for (auto &s : sessions) {
        // Sessions close one by one while the later ones are still open, and each is asked for
        // faults only after its own close, so callbacks made during closing are judged as well.
        s->finish();
        const Outcome o = probe.faultsOf(*s, {"own-record"});
        if (o.status != Status::Passed) {
            return o;
        }
    }
    return probe.pass();
}

// Drives two sessions alternately, so that a module keeping its record in one shared place would
// call the host with the other instance's record.
Outcome hostCalls(const CheckContext &context) {
    Probe probe(context);
    auto one = probe.startSession();
    auto two = probe.startSession();
    for (int k = 0; k < 2; ++k) {
        exercise(*one);
        exercise(*two);
    }
    // Both are closed before either is judged, so the faults of one also cover the time in which
    // the other was closing.
    one->finish();
    two->finish();
    for (const Session *s : {one.get(), two.get()}) {
        const Outcome o = probe.faultsOf(
            *s, {"own-record", "opcode", "pin-index", "event-time", "argument", "process-entry", "sample-pin"});
        if (o.status != Status::Passed) {
            return o;
        }
    }
    return probe.pass();
}

// Counts heap calls around a long run of process calls. Unlike the cycles check it compares the
// numbers of allocations and frees, not live bytes: a block allocated and freed within one call
// leaves the bytes equal but raises both numbers.
Outcome processAllocation(const CheckContext &context) {
    Probe probe(context);
    if (!allocationsCounted()) {
        return probe.skip("allocations cannot be counted on this platform");
    }
    auto session = probe.startSession();
    // Sample inputs carry a signal, as they do in a host's processing.
    for (int32_t pin : session->engine().sampleInputs()) {
        // The pin index is added to the seed, so each input gets a seed of its own and the same
        // context seed repeats the run: seed 7 gives pin 2 the seed 9.
        session->engine().feed(pin, noiseSignal(static_cast<uint32_t>(context.seed) + static_cast<uint32_t>(pin)));
    }
    // Enough calls that an allocation every thousandth one shows; short blocks keep them cheap.
    constexpr int kCalls = 3000;
    // 3000 calls of 64 frames process 192000 frames in all. The size is changed before the
    // settling calls, so whatever the change itself allocates falls outside the count.
    session->setBlockSize(64);
    for (int k = 0; k < 4; ++k) { // the host's own buffers settle first
        session->engine().runBlock();
    }
    probe.keepTail(false);
    // Faults from opening or the settling calls are left out by remembering how many there were.
    // With 2 before and 3 after, faults[2] is the first new one, and that is the one reported.
    const std::size_t faults_before = session->faults().size();
    const AllocationCounts before = allocationCounts();
    for (int k = 0; k < kCalls; ++k) {
        session->engine().runBlock();
    }
    // Taken straight after the loop, before the list of faults is fetched, because filling that
    // vector uses the heap and would be counted against the module.
    const AllocationCounts after = allocationCounts();
    probe.keepTail(true);
    const std::vector<std::string> faults = session->faults();
    if (faults.size() != faults_before) {
        // The host's report of it allocates, so the module's own allocations cannot be told apart.
        return probe.fail("the module broke a rule of the protocol while processing, so its allocations could not "
                          "be counted: " +
                          faults[faults_before]);
    }
    // Both numbers must be equal, not merely balanced, so one allocation with its matching free
    // already fails.
    if (after.allocations != before.allocations || after.releases != before.releases) {
        return probe.fail(std::to_string(after.allocations - before.allocations) + " allocations and " +
                          std::to_string(after.releases - before.releases) + " frees in " + std::to_string(kCalls) +
                          " process calls; the process path must not use the heap");
    }
    session->finish();
    return probe.pass();
}

} // namespace

// The check functions are local to this file, so a new one can be reached from outside only once
// it has an entry here: id, the promise in words, function.
std::vector<Check> lifecycleChecks() {
    return {
        {"lifecycle.settings",
         "Sample rates from 1 kHz to 768 kHz and block sizes from 1 to 16384 frames: open, processing and close "
         "work.",
         settings},
        {"lifecycle.cycles", "100 make/open/process/close cycles leave no heap growth.", cycles},
        {"lifecycle.many-instances",
         "100 instances of each side side by side, driven in turns: each callback carries its own instance's "
         "record, and driving one changes nothing another holds.",
         manyInstances},
        {"discipline.host-calls",
         "The module calls the host only while a host call into that instance runs, always with its own record, "
         "with callback codes the protocol defines, pin indices within its pins, sample buffers asked for sample pins "
         "only and events the host can still deliver at their sample (not earlier than the clock, nor inside the "
         "stretch a process call is processing).",
         hostCalls},
        {"process.no-allocation", "Process calls and the events in them allocate and free nothing.", processAllocation},
    };
}

} // namespace modhost::validate
