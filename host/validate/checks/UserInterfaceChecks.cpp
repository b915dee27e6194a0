// Checks of the user-interface side told of pin values, and of both sides given the answers a
// careless host or a tight system gives.
#include "instance/CallScope.h"
#include "probes/AllocationCounter.h"
#include "validate/checks/CheckSupport.h"
#include "validate/checks/Checks.h"

#include <climits>
#include <cstring>
#include <limits>

namespace modhost::validate {

namespace {

// Built on the first call and shared by later ones. 0.0f and -0.0f compare equal but differ in
// their sign bit, so both are listed. A NaN makes each ordered comparison false, so tests such as
// v <= 0 and !(v > 0) part ways on it. lowest() is the most negative float; min() would be a tiny
// positive one.
const std::vector<float> &floatValues() {
    static const std::vector<float> values = {std::numeric_limits<float>::quiet_NaN(),
                                              std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity(),
                                              0.0f,
                                              -0.0f,
                                              std::numeric_limits<float>::denorm_min(),
                                              -std::numeric_limits<float>::denorm_min(),
                                              std::numeric_limits<float>::max(),
                                              std::numeric_limits<float>::lowest(),
                                              1.0f,
                                              -1.0f};
    return values;
}

// The long text has 1048576 bytes. In the invalid one, \xc3 opens a two-byte UTF-8 sequence that
// the following bracket does not continue. The length 5 is given explicitly because the
// constructor would otherwise stop at the zero and yield plain "ab". The last "ab" is what a
// reader stopping at the first zero makes of the text before it.
const std::vector<std::string> &textValues() {
    static const std::vector<std::string> values = {
        "", "a", "ab", std::string(std::size_t{1} << 20, 'x'), "\xff\xfe\xc3(", std::string("ab\0cd", 5), "ab"};
    return values;
}

// Tells the user-interface side of every pin it holds of values of the pin's type that matter,
// each followed by the triggers of every float pin falling to 0.
void tellValues(Session &session) {
    // The pins come from the host's own list, so the values sent fit the pins this session holds,
    // also when its settings change the pin count.
    GuiInstance &gui = session.gui();
    for (std::size_t i = 0; i < gui.pinCount(); ++i) {
        const auto pin = static_cast<int32_t>(i);
        switch (gui.pin(pin)->description.datatype) {
        case DT_FLOAT:
            for (float v : floatValues()) {
                gui.setFloat(pin, v);
            }
            break;
        case DT_TEXT:
            for (const std::string &t : textValues()) {
                gui.setText(pin, t);
                for (std::size_t j = 0; j < gui.pinCount(); ++j) {
                    if (gui.pin(static_cast<int32_t>(j))->description.datatype == DT_FLOAT) {
                        // Raised to 1 first, so that the 0 is a fall whatever value the pin had
                        // before. With two text pins and two float pins, the 7 texts give 7 x 2 x
                        // 2 = 28 falls, each with a different mix of texts in place.
                        gui.setFloat(static_cast<int32_t>(j), 1.0f);
                        gui.setFloat(static_cast<int32_t>(j), 0.0f);
                    }
                }
            }
            break;
        case DT_INT32:
        case DT_INT16:
        case DT_INT8:
            // The 16-bit and 8-bit types get the full 32-bit limits as well, values that their own
            // range cannot hold.
            for (int32_t v : {INT_MIN, -1, 0, 1, INT_MAX}) {
                gui.setInt(pin, v);
            }
            break;
        default: break;
        }
    }
}

// Nothing is compared with an expected value here; the verdict rests on the faults noted while the
// values were told and the session closed.
Outcome pinValues(const CheckContext &context) {
    Probe probe(context);
    auto session = probe.startSession();
    tellValues(*session);
    session->finish();
    return probe.faultsOf(*session, {"pin-index", "notice-chain", "argument"});
}

// Runs the same driving under five kinds of unhelpful host answers, each in a session of its own.
// The cases are derived from the number of pins the module really describes, so that number has to
// be found first.
Outcome carelessAnswers(const CheckContext &context) {
    Probe probe(context);
    std::vector<PinDescription> described;
    {
        // An ordinary session only serves to read the descriptions. The inner block ends it before
        // the first case starts, while the list lives on outside.
        auto plain = probe.startSession();
        described = plain->pins();
    }
    const auto n = static_cast<int32_t>(described.size());
    struct Case {
        const char *what;
        int32_t pin_count;
        GuiInstance::TextAnswers texts;
    };
    // The first three cases vary the pin count and hold the texts; the last two keep the true
    // count and vary the text answers. With 4 pins described the counts are 0, 3, 100000, 4 and 4.
    // The guard on n keeps a module without pins from getting a count of -1.
    const Case cases[] = {
        {"a pin count of 0", 0, GuiInstance::TextAnswers::Held},
        {"a pin count one below the pins described", n > 0 ? n - 1 : 0, GuiInstance::TextAnswers::Held},
        {"a pin count of 100000", 100000, GuiInstance::TextAnswers::Held},
        {"text reads answering nothing", n, GuiInstance::TextAnswers::None},
        {"texts changing between two reads", n, GuiInstance::TextAnswers::Changing},
    };
    for (const Case &c : cases) {
        SessionSettings s;
        // The pin count belongs to the settings, so it is in force from the start of the session;
        // the text answers are switched only once the session exists.
        s.pin_count = c.pin_count;
        auto session = probe.startSession(s);
        session->gui().setTextAnswers(c.texts);
        exercise(*session);
        tellValues(*session);
        session->finish();
        // Uses the bare fault text in place of a finished outcome, so that the case can be named
        // in front of it. Empty text means neither rule was broken.
        const std::string f = Probe::firstFault(*session, {"argument", "own-record"});
        if (!f.empty()) {
            return probe.fail(std::string("with ") + c.what + ": " + f);
        }
    }
    return probe.pass();
}

// Makes one allocation fail per session, moving the failing one along by one each round. There is
// no comparison that could fail the check: getting through the rounds without the process dying is
// the proof.
Outcome failingAllocation(const CheckContext &context) {
    Probe probe(context);
    if (!allocationsCanFail()) {
        return probe.skip("allocations cannot be made to fail on this platform or build");
    }
    probe.keepTail(false);
    // The first, second, ... allocation of the module fails in turn, until a whole session runs
    // without reaching the armed one.
    for (long skip = 0; skip < 400; ++skip) {
        // The number is how many module allocations go through before the one that fails: 0 arms
        // the first, 5 the sixth.
        failModuleAllocation(skip, &CallScope::moduleRunning);
        try {
            // Made inside the try block, so that the session is also destroyed there, while the
            // allocation is still armed.
            auto session = probe.startSession();
            exercise(*session);
            session->finish();
        } catch (const SessionError &) {
            // makeModule answered null: a clean failure
        }
        // Read before the call with -1 below, which changes the armed state. That call is reached
        // on both paths, since the handler above swallows the SessionError and goes on.
        const bool failed = moduleAllocationFailed();
        failModuleAllocation(-1);
        // If the armed allocation was not reached, the session made no more than skip allocations
        // and a higher number would not be reached either. With 12 allocations, rounds 0 to 11
        // each hit one and round 12 ends the check.
        if (!failed) {
            return probe.pass();
        }
    }
    return probe.pass();
}

} // namespace

std::vector<Check> userInterfaceChecks() {
    return {
        {"gui.pin-values",
         "Told of values that matter for each pin's type (NaN, infinities, signed zeros, denormals, integer "
         "limits, empty, one-byte, 1 MiB, invalid UTF-8 and zero-holding texts), the module names only pins that "
         "exist and its chain of pin changes ends.",
         pinValues},
        {"host.careless-answers",
         "With pin counts of 0, fewer or far more than described, text reads answering nothing and texts that "
         "change between two reads, the module survives and keeps to the rules.",
         carelessAnswers},
        {"host.failing-allocation",
         "When any one of its allocations fails (during makeModule, open or a pin notice), the module fails "
         "cleanly: null, or nothing written; it never crashes.",
         failingAllocation},
    };
}

} // namespace modhost::validate
