/*
 * Compares what a fuzzed module or GUI instance did during one host step with what the host's
 * inputs say it should have done. The evidence comes from the callbacks recorded by the host, the
 * notes left by the instance, and the shared log of closes and destructors. Opening an audio slot
 * stores its expected pins in m_pins; the later send, value, process and event checks read them
 * from there, and closing the slot drops them. The after... methods are meant to run right after
 * the step they judge, because they consume the instance's notes, and the audio checks also
 * compare against process_before and properties_before, which must hold the state from before the
 * dispatch.
 */
#include "framework_checks.h"

#include "fuzz_check.h"

#include <cstring>
#include <string>

namespace fuzzing {

namespace {

// A pin flagged for UI communication is left out of the audio pins unless it also carries
// IO_UI_ALSO_AUDIO; a pin without the UI flag is always counted.
bool isAudioSide(const SEPinProperties &d) {
    return (d.flags & IO_UI_COMMUNICATION) == 0 || (d.flags & IO_UI_ALSO_AUDIO) != 0;
}

// These are the data types whose value sits inside the pin itself when the description gives no
// value address. For other types checkOpen expects a null value pointer in that case.
bool hasOwnStorage(int32_t datatype) {
    return datatype == DT_INT16 || datatype == DT_INT8 || datatype == DT_FSAMPLE || datatype == DT_FLOAT ||
           datatype == DT_INT32;
}

// Going through c_str() cuts the text at its first zero byte, so the bytes "ab", zero, "cd" give
// "ab". A callback that answered no text gives the empty string, the same result as a text that
// starts with a zero.
std::string upToZero(const Callback &c) { return c.no_text ? std::string() : std::string(c.text.c_str()); }

// The cast goes through SEModule_base before going down to FrameworkModule, so that the compiler
// can apply the offset between base and derived object. The instance must still be alive, so this
// cannot be used after DM_CLOSE.
FrameworkModule &moduleOf(const AudioSlot &slot) {
    return *static_cast<FrameworkModule *>(static_cast<SEModule_base *>(slot.instance));
}

// Takes the same two steps as moduleOf, through SEGUI_base, and likewise must not be used once
// GDM_CLOSE has destroyed the instance.
FrameworkGui &guiOf(const GuiSlot &slot) {
    return *static_cast<FrameworkGui *>(static_cast<SEGUI_base *>(slot.instance));
}

bool isCall(const Callback &c, int32_t opcode, int32_t index) { return c.opcode == opcode && c.index == index; }

} // namespace

// Maps the module's descriptions onto the host's pins: UI-only descriptions are skipped without
// using up a host pin. With descriptions audio, UI-only, audio and a count of 3, host pin 0 takes
// description 0, host pin 1 takes description 2, and pin 2 stays not set up unless the last
// description repeats. A zero or negative count gives an empty list.
std::vector<ExpectedPin> expectedPins(const FrameworkModule &module, int32_t count) {
    std::vector<ExpectedPin> pins(static_cast<std::size_t>(count > 0 ? count : 0));
    std::size_t j = 0;
    for (int32_t i = 0; i < module.described() && j < pins.size(); ++i) {
        const SEPinProperties &d = module.description(i);
        if (isAudioSide(d)) {
            pins[j++] = ExpectedPin{true, d.datatype, d.value_address};
        }
    }
    if (module.described() > 0) {
        const SEPinProperties &last = module.description(module.described() - 1);
        // Only the very last description can repeat, and only if it is on the audio side; a
        // UI-only last description leaves the remaining pins not set up. The repeated pins get a
        // null value address, so they do not share the one location named by the description.
        if (isAudioSide(last) && (last.flags & IO_REPEAT_LAST) != 0) {
            for (; j < pins.size(); ++j) {
                pins[j] = ExpectedPin{true, last.datatype, nullptr};
            }
        }
    }
    return pins;
}

// Judges one audio dispatch by its opcode, using the callbacks made meanwhile, the notes and the
// answer. The larger cases go to checkOpen and checkCode12.
void FrameworkChecks::afterAudioDispatch(FuzzHost &host, AudioSlot &slot, int32_t opcode, int32_t index, int32_t value,
                                         void *pointer, uint32_t option_bits, intptr_t answer) {
    const auto &calls = host.calls();
    // Close has to be handled before moduleOf, because the instance no longer exists at this
    // point; only the log can still tell what ran. Erasing the entry keeps a later instance in the
    // same slot from being judged by these pins.
    if (opcode == DM_CLOSE) {
        FUZZ_CHECK(calls.empty(), "DM_CLOSE calls nothing");
        FUZZ_CHECK(m_log.size() >= 2 && m_log[m_log.size() - 2] == "audio close" && m_log.back() == "audio destructor",
                   "Close runs, then the instance is destroyed");
        m_pins.erase(&slot);
        return;
    }
    FrameworkModule &module = moduleOf(slot);
    // The notes are taken out so that the next check sees only what its own step left behind. The
    // clear() is needed because a moved-from vector has an unspecified content.
    const std::vector<Note> notes = std::move(module.notes);
    module.notes.clear();
    switch (static_cast<uint32_t>(opcode)) {
    case DM_OPEN: checkOpen(host, slot, module); break;
    case DM_SET_SAMPLE_RATE:
        FUZZ_CHECK(calls.empty() && answer == 0, "DM_SET_SAMPLE_RATE answers 0 and calls nothing");
        // Comparing bits instead of floats lets a NaN rate match itself and tells 0.0 from -0.0.
        FUZZ_CHECK(bitsOfFloat(module.SampleRate()) == option_bits, "the sample rate, bit for bit");
        break;
    case DM_SET_BLOCK_SIZE:
        FUZZ_CHECK(calls.empty() && answer == 0 && module.BlockSize() == value, "the block size is kept");
        break;
    case DM_GET_PIN_PROPERTIES: {
        FUZZ_CHECK(calls.empty(), "DM_GET_PIN_PROPERTIES calls nothing");
        const auto *p = static_cast<const SEPinProperties *>(pointer);
        if (index < 0 || index >= module.described()) {
            // The whole record is compared byte by byte with the copy from before the call, so
            // even a change to a reserved field counts as a write.
            FUZZ_CHECK(answer == 0 && std::memcmp(p, &properties_before, sizeof *p) == 0,
                       "an index past the pins answers 0 and writes nothing");
            break;
        }
        const SEPinProperties &d = module.description(index);
        FUZZ_CHECK(answer == 1, "a described pin answers 1");
        FUZZ_CHECK(p->value_address == d.value_address && p->direction == d.direction && p->datatype == d.datatype &&
                       p->name == d.name && p->flags == d.flags,
                   "the host's record holds the description");
        FUZZ_CHECK(p->reserved_16 == properties_before.reserved_16 && p->reserved_20 == properties_before.reserved_20 &&
                       p->reserved_28 == properties_before.reserved_28,
                   "the reserved fields keep the host's contents");
        break;
    }
    case 8:
        FUZZ_CHECK(calls.empty() && answer == 0, "opcode 8 answers 0");
        FUZZ_CHECK(!notes.empty() && notes[0].kind == Note::Code8, "opcode 8 reaches OnHostCode8");
        // An index of 3 must leave two notes, the second one holding 3; an index of 0 or -1 must
        // leave just the first.
        if (index > 0) {
            FUZZ_CHECK(notes.size() == 2 && notes[1].kind == Note::Code8Index && notes[1].a == index,
                       "then OnHostCode8Index with its index");
        } else {
            FUZZ_CHECK(notes.size() == 1, "an index of 0 or below reaches only OnHostCode8");
        }
        break;
    case 12: checkCode12(host, slot, module, notes, index, value, pointer, answer); break;
    case 13: {
        FUZZ_CHECK(calls.empty(), "opcode 13 calls nothing");
        // The answer word is itself a pointer to a record, so the null tests on info and then on
        // its member come before anything is read through them.
        const auto *info = reinterpret_cast<const SEProcessMemberInfo *>(answer);
        FUZZ_CHECK(info != nullptr && info->word0 == 1 && info->word1 == 8 && info->word3 == 1002 &&
                       info->member != nullptr && info->member->function == slot.record->process_function &&
                       info->member->adjustment == 0,
                   "opcode 13 answers the record of this instance's process function");
        break;
    }
    default: FUZZ_CHECK(calls.empty() && answer == 0 && notes.empty(), "other opcodes answer 0 and do nothing"); break;
    }
}

// Replays the calls Open has to make against the list of recorded callbacks, then inspects the
// pins that result. The expected pins are stored first, since checks on later steps look them up
// by slot; a slot without an entry would be judged as having no pins.
void FrameworkChecks::checkOpen(FuzzHost &host, AudioSlot &slot, FrameworkModule &module) {
    const auto &calls = host.calls();
    const std::vector<ExpectedPin> expected = expectedPins(module, slot.pin_count);
    m_pins[&slot] = expected;
    // The process function changes (unless the module had installed it already), then the
    // count, then a buffer for each sample pin without a value address, in pin order.
    const bool change = process_before != FrameworkModule::openProcess();
    FUZZ_CHECK(slot.record->process_function == FrameworkModule::openProcess(), "Open installs its process function");
    FUZZ_CHECK(!change || (!calls.empty() && calls[0].opcode == AM_PROCESS_FUNCTION_CHANGED),
               "and tells the host when that is a change");
    // k is the position in the call list. If the process function changed and pins 0 and 3 are
    // sample pins without a value address, the calls are the change at 0, the count at 1, and the
    // buffers for pins 0 and 3 at 2 and 3, so k ends at 4.
    std::size_t k = change ? 1 : 0;
    FUZZ_CHECK(k < calls.size() && calls[k].opcode == AM_PIN_COUNT, "then asks the pin count");
    ++k;
    for (std::size_t j = 0; j < expected.size(); ++j) {
        if (expected[j].set_up && expected[j].datatype == DT_FSAMPLE && expected[j].value_address == nullptr) {
            FUZZ_CHECK(k < calls.size() && isCall(calls[k], AM_PIN_BUFFER, static_cast<int32_t>(j)),
                       "each sample pin without a value address asks for its buffer, in pin order");
            ++k;
        }
    }
    // Because k has stepped over the expected calls, equality here also rules out extra calls at
    // the end.
    FUZZ_CHECK(k == calls.size(), "Open makes no other call");
    FUZZ_CHECK(module.PinCount() == static_cast<int32_t>(expected.size()), "as many pins as the host holds");
    for (std::size_t j = 0; j < expected.size(); ++j) {
        const SEPin *pin = module.GetPin(static_cast<int32_t>(j));
        const ExpectedPin &e = expected[j];
        // An untouched pin is recognised by index -1, data type -1 and null pointers, and nothing
        // further can be asked of it.
        if (!e.set_up) {
            FUZZ_CHECK(pin->GetModule() == nullptr && pin->GetIndex() == -1 && pin->GetDatatype() == -1 &&
                           pin->GetValuePtr() == nullptr,
                       "a host pin with no description stays empty");
            continue;
        }
        FUZZ_CHECK(pin->GetModule() == &module && pin->GetIndex() == static_cast<int32_t>(j) &&
                       pin->GetDatatype() == e.datatype && pin->GetStatus() == 0,
                   "a set-up pin knows its instance, index and data type");
        void *value = pin->GetValuePtr();
        if (e.value_address != nullptr) {
            FUZZ_CHECK(value == e.value_address, "the value lives at the description's value address");
        } else if (!hasOwnStorage(e.datatype)) {
            FUZZ_CHECK(value == nullptr, "texts and unnamed types have no value location");
        } else {
            const auto *at = static_cast<const char *>(value);
            const auto *self = reinterpret_cast<const char *>(pin);
            // Only the start of the value is tested, against the half-open byte range of the SEPin
            // object.
            FUZZ_CHECK(at >= self && at < self + sizeof(SEPin), "the value lives in the pin's own storage");
            if (e.datatype == DT_FSAMPLE) {
                // For a sample pin the storage holds a pointer to the buffer, not a number, hence
                // the extra level of indirection.
                FUZZ_CHECK(*static_cast<float *const *>(value) == host.pinBuffer(slot, static_cast<int32_t>(j)),
                           "a sample pin holds the buffer the host answered");
            } else {
                uint32_t bits = 0xFFFFFFFFu;
                // Only as many bytes as the type is wide are copied, and the mask then drops the
                // bits that still hold the ones set beforehand. For DT_INT8 on a little-endian
                // machine a zero byte gives 0xFFFFFF00, and masking with 0xFF leaves 0.
                std::memcpy(&bits, value, e.datatype == DT_INT16 ? 2 : e.datatype == DT_INT8 ? 1 : 4);
                FUZZ_CHECK((bits & (e.datatype == DT_INT16  ? 0xFFFFu
                                    : e.datatype == DT_INT8 ? 0xFFu
                                                            : ~0u)) == 0,
                           "a pin's own value starts at 0");
            }
        }
    }
}

// The index, taken as unsigned and reduced modulo kActions, selects the operation the module
// performed, and value supplies its parameters. The formulas here must stay in step with the ones
// the module uses, or correct runs will be reported as failures.
void FrameworkChecks::checkCode12(FuzzHost &host, AudioSlot &slot, FrameworkModule &module,
                                  const std::vector<Note> &notes, int32_t index, int32_t value, void *pointer,
                                  intptr_t answer) {
    const auto &calls = host.calls();
    FUZZ_CHECK(answer == 0, "opcode 12 answers 0, also when its operation throws");
    FUZZ_CHECK(!notes.empty() && notes[0].kind == Note::Code12 && notes[0].a == value && notes[0].b == index &&
                   notes[0].word == reinterpret_cast<intptr_t>(pointer),
               "opcode 12 reaches OnHostCode12(value, index, pointer)");
    const auto bits = static_cast<uint32_t>(value);
    switch (static_cast<uint32_t>(index) % FrameworkModule::kActions) {
    case FrameworkModule::kSchedule:
        // The module asks the clock for the time, AddEvent once more for its check.
        FUZZ_CHECK(calls.size() == 3 && calls[0].opcode == AM_SAMPLE_CLOCK && calls[1].opcode == AM_SAMPLE_CLOCK &&
                       calls[2].opcode == AM_ADD_EVENT,
                   "ScheduleFunction checks the clock and hands over one event");
        // The low 9 bits of value are the delay, from 0 to 511 samples: a value of 517 gives 5, so
        // the event must be stamped slot.clock + 5.
        FUZZ_CHECK(calls[2].event.event_type == EVT_RUN_FUNCTION &&
                       calls[2].event.time_stamp == slot.clock + (bits & 511) && calls[2].event.int_value == 0 &&
                       calls[2].event.int_value2 == 0 && calls[2].event.ptr_value != 0,
                   "an EVT_RUN_FUNCTION event at the time asked, carrying the member's word");
        break;
    case FrameworkModule::kSwap:
        // Both outcomes are accepted, since this check does not work out whether the swap picked a
        // different function. The kSameSwap case is the strict one.
        FUZZ_CHECK(calls.empty() || (calls.size() == 1 && calls[0].opcode == AM_PROCESS_FUNCTION_CHANGED),
                   "a swap tells the host once, or not at all when nothing changes");
        break;
    // The sends are the whole operation here, so the walk through the calls starts at 0.
    case FrameworkModule::kSends: checkSends(calls, 0, slot, value); break;
    case FrameworkModule::kAddEvent: {
        FUZZ_CHECK(calls.size() == 3 && calls[0].opcode == AM_SAMPLE_CLOCK && calls[1].opcode == AM_SAMPLE_CLOCK &&
                       calls[2].opcode == AM_ADD_EVENT,
                   "AddEvent checks the clock and hands over one event");
        // Different bits of value choose the type, time and pin. With 3 pins and a value of 87,
        // the low two bits are 3 and pick type 1, 87 >> 2 gives a delay of 21, and (87 >> 4) % 5
        // is 0, which makes the pin -1.
        static constexpr int32_t kTypes[] = {EVT_PIN_STATUS, 2, 6, 1};
        const int32_t count = module.PinCount();
        // Without pins a pin status has no target, so type 2 takes its place.
        const int32_t type = count <= 0 && (bits & 3) == 0 ? 2 : kTypes[bits & 3];
        // The result runs from -1 to count, so it goes one past the real pins at both ends. This
        // also exercises the path in afterEvent where a status names a pin that does not exist.
        const intptr_t pin = count > 0 ? static_cast<intptr_t>((bits >> 4) % static_cast<uint32_t>(count + 2)) - 1 : 0;
        const SEEvent &e = calls[2].event;
        FUZZ_CHECK(e.event_type == type && e.time_stamp == slot.clock + ((bits >> 2) & 255) && e.int_value == value &&
                       e.int_value2 == (value >> 8) && e.ptr_value == pin,
                   "the event carries what AddEvent was given");
        break;
    }
    case FrameworkModule::kThrow:
        // Together with the zero answer checked above, this shows that the exception was raised
        // and yet the dispatch still returned normally.
        FUZZ_CHECK(calls.empty() && notes.size() == 2 && notes[1].kind == Note::Threw, "the operation threw");
        break;
    case FrameworkModule::kValues: {
        // CurrentSample of each sample pin: the buffer's clock, then the sample clock.
        std::size_t k = 0;
        const std::vector<ExpectedPin> &expected = m_pins[&slot];
        for (std::size_t j = 0; j < expected.size(); ++j) {
            // Sample pins with a value address are included here, unlike in the buffer requests of
            // Open: the two clock calls are expected for them as well.
            if (expected[j].set_up && expected[j].datatype == DT_FSAMPLE) {
                FUZZ_CHECK(k + 1 < calls.size() && isCall(calls[k], AM_BUFFER_CLOCK, static_cast<int32_t>(j)) &&
                               calls[k + 1].opcode == AM_SAMPLE_CLOCK,
                           "CurrentSample asks the buffer's clock and the sample clock");
                k += 2;
            }
        }
        FUZZ_CHECK(k == calls.size(), "touching the values calls nothing else");
        break;
    }
    case FrameworkModule::kSameSwap:
        FUZZ_CHECK(calls.empty(), "installing the process function already installed tells nobody");
        break;
    default: break;
    }
}

// Walks the calls from position k, expecting five per set-up pin: opcode 0, opcode 1, two clock
// queries, then opcode 4. Pins that are not set up make no calls, so two set-up pins account for
// ten.
void FrameworkChecks::checkSends(const std::vector<Callback> &calls, std::size_t k, AudioSlot &slot, int32_t argument) {
    const std::vector<ExpectedPin> &expected = m_pins[&slot];
    for (std::size_t j = 0; j < expected.size(); ++j) {
        if (!expected[j].set_up) {
            continue;
        }
        const auto pin = static_cast<int32_t>(j);
        // Tested first because the checks below read calls[k] to calls[k + 4].
        FUZZ_CHECK(k + 5 <= calls.size(), "each set-up pin sends, queries and sends at a time");
        FUZZ_CHECK(isCall(calls[k], 0, pin) && calls[k].value == pin &&
                       calls[k].pointer == reinterpret_cast<void *>(static_cast<intptr_t>(argument)),
                   "Send: index = the pin, value = the second argument, pointer = the first");
        FUZZ_CHECK(isCall(calls[k + 1], 1, pin), "Query: index = the pin");
        // The module asks the clock for the time; SendAt asks it again for its check.
        FUZZ_CHECK(calls[k + 2].opcode == AM_SAMPLE_CLOCK && calls[k + 3].opcode == AM_SAMPLE_CLOCK &&
                       isCall(calls[k + 4], 4, pin) && calls[k + 4].value == pin &&
                       reinterpret_cast<uintptr_t>(calls[k + 4].pointer) ==
                           slot.clock + (static_cast<uint32_t>(argument) & 63),
                   "SendAt checks the clock, then passes the time as the pointer word");
        k += 5;
    }
    FUZZ_CHECK(k == calls.size(), "nothing else is called");
}

// Judges one process call. How much can be checked depends on which process function ran, and that
// is read from the first note.
void FrameworkChecks::afterProcess(FuzzHost &host, AudioSlot &slot, int32_t offset, int32_t frames) {
    FrameworkModule &module = moduleOf(slot);
    const std::vector<Note> notes = std::move(module.notes);
    module.notes.clear();
    // A process function that leaves no note must not have called the host either.
    if (notes.empty()) {
        FUZZ_CHECK(host.calls().empty(), "the fresh process function does nothing");
        return;
    }
    FUZZ_CHECK(notes[0].kind == Note::Process && notes[0].b == offset && notes[0].c == frames,
               "the process function gets the host's block position and frame count");
    // Only the function that notes 0 fills in the readings compared below; for others, the block
    // position and frame count are all that is checked.
    if (notes[0].a != 0) {
        return;
    }
    // ProcessA: CurrentSample of each sample pin is the sample at the clock in the buffer the pin
    // was set up with.
    const std::vector<ExpectedPin> &expected = m_pins[&slot];
    FUZZ_CHECK(module.samples_read.size() == expected.size(), "one reading per pin");
    // The index into the buffer is the distance from the buffer's first sample to the current one:
    // a buffer clock of 1000 and a sample clock of 1012 select sample 12. The block offset plays
    // no part.
    const uint32_t position = slot.clock - slot.buffer_clock;
    for (std::size_t j = 0; j < expected.size(); ++j) {
        const bool sample = expected[j].set_up && expected[j].datatype == DT_FSAMPLE;
        if (!sample) {
            // A reading of -1 stands for a pin that was not read, so the list keeps one entry per
            // pin and the indexes line up.
            FUZZ_CHECK(module.samples_read[j] == -1, "only sample pins are read");
            continue;
        }
        // A sample pin with a value address never received a host buffer at Open, so its samples
        // have to come from the module's own array.
        const float *buffer =
            expected[j].value_address != nullptr ? module.ownSamples() : host.pinBuffer(slot, static_cast<int32_t>(j));
        FUZZ_CHECK(module.samples_read[j] == bitsOfFloat(buffer[position]),
                   "CurrentSample reads the buffer at the sample clock");
    }
}

// Judges the delivery of one event. Delivery itself costs one clock query, so a call count of 1 in
// the cases below means that the event led to no further call.
void FrameworkChecks::afterEvent(FuzzHost &host, AudioSlot &slot, const SEEvent &event) {
    FrameworkModule &module = moduleOf(slot);
    const std::vector<Note> notes = std::move(module.notes);
    module.notes.clear();
    const auto &calls = host.calls();
    FUZZ_CHECK(!calls.empty() && calls[0].opcode == AM_SAMPLE_CLOCK, "the delivery check asks the clock first");
    switch (event.event_type) {
    case EVT_PIN_STATUS: {
        const std::vector<ExpectedPin> &expected = m_pins[&slot];
        const intptr_t pin = event.ptr_value;
        // The range test comes before the lookup, since the pin number comes straight from the
        // event and can be negative or past the end.
        if (pin < 0 || pin >= static_cast<intptr_t>(expected.size()) ||
            !expected[static_cast<std::size_t>(pin)].set_up) {
            FUZZ_CHECK(notes.empty() && calls.size() == 1, "a status for a pin not set up is ignored");
            break;
        }
        FUZZ_CHECK(notes.size() == 1 && notes[0].kind == Note::Status && notes[0].a == pin &&
                       notes[0].b == event.int_value,
                   "the pin sees its new status in OnPinStatusChanged");
        const int32_t after = module.GetPin(static_cast<int32_t>(pin))->GetStatus();
        // The note holds the status as the callback saw it, while this looks at what remains
        // afterwards: 1 has dropped back to 0, but a 2 is still 2.
        FUZZ_CHECK(after == (event.int_value == 1 ? 0 : event.int_value), "status 1 is a one-shot");
        break;
    }
    case 2:
        // The low 16 bits are read as a signed number, so an int_value2 of 0x18000 must arrive as
        // -32768.
        FUZZ_CHECK(notes.size() == 1 && notes[0].kind == Note::Event2 &&
                       static_cast<uint32_t>(notes[0].a) == event.time_stamp && notes[0].b == event.int_value &&
                       notes[0].c == static_cast<int16_t>(event.int_value2 & 0xFFFF),
                   "type 2 reaches OnEventType2 with the low 16 bits of int_value2");
        FUZZ_CHECK(calls.size() == 1, "type 2 calls nothing more");
        break;
    case EVT_RUN_FUNCTION:
        // The number of calls is left open here, because the member that runs may call the host
        // itself.
        FUZZ_CHECK(!notes.empty() && notes[0].kind == Note::Scheduled && notes[0].word == event.ptr_value,
                   "the member the event names runs");
        // The event carries only the member's word, so this shows that calling through it still
        // dispatches virtually: a derived instance must note 1, a plain one 0.
        if (event.ptr_value == reinterpret_cast<intptr_t>(FrameworkModule::pingWord())) {
            FUZZ_CHECK(notes[0].a == (module.derived() ? 1 : 0), "a virtual member runs the instance's own version");
        }
        break;
    default: FUZZ_CHECK(notes.empty() && calls.size() == 1, "other event types are ignored"); break;
    }
}

// Judges one GUI dispatch. Most opcodes must leave exactly one note repeating the arguments they
// were given; a changed pin value is passed on to checkPinChanged.
void FrameworkChecks::afterGuiDispatch(FuzzHost &host, GuiSlot &slot, int32_t opcode, int32_t index, int32_t value,
                                       void *pointer, uint32_t option_bits, intptr_t answer) {
    const auto &calls = host.calls();
    // As with DM_CLOSE, the instance is already gone, so this must return before guiOf is used,
    // and the last two log entries are the evidence.
    if (opcode == GDM_CLOSE) {
        FUZZ_CHECK(calls.empty() && m_log.size() >= 2 && m_log[m_log.size() - 2] == "gui close" &&
                       m_log.back() == "gui destructor",
                   "GDM_CLOSE runs Close, then the destructors");
        return;
    }
    FrameworkGui &gui = guiOf(slot);
    const std::vector<Note> notes = std::move(gui.notes);
    gui.notes.clear();
    // Matches the single note against an opcode and its arguments. Callers pass 0 or null for
    // arguments the handler is not given, so a stray value in one of those fields fails the check
    // too.
    const auto opcodeNote = [&](int32_t n, int32_t i, int32_t v, void *p, uint32_t o) {
        return notes.size() == 1 && notes[0].kind == Note::GuiOpcode && notes[0].a == n && notes[0].b == i &&
               notes[0].c == v && notes[0].word == reinterpret_cast<intptr_t>(p) && notes[0].bits == o;
    };
    // The unsigned comparison also catches negative opcodes: -1 becomes 4294967295 and is past 12.
    if (static_cast<uint32_t>(opcode) > 12) {
        FUZZ_CHECK(calls.empty() && notes.empty() && answer == 0, "opcodes past 12 do nothing and answer 0");
        return;
    }
    switch (opcode) {
    case GDM_START:
        FUZZ_CHECK(notes.size() == 1 && notes[0].kind == Note::Start && notes[0].a == (index == 1 ? 1 : 0),
                   "GDM_START reaches OnStart, true exactly for index 1");
        break;
    case 2: FUZZ_CHECK(opcodeNote(2, index, 0, pointer, 0), "opcode 2 reaches OnHostOpcode2(index, pointer)"); break;
    case 3:
    case 4:
    case 5:
        FUZZ_CHECK(opcodeNote(opcode, index, value, pointer, option_bits),
                   "opcodes 3 to 5 hand on pointer, option bit for bit and the point {index, value}");
        break;
    case 6: FUZZ_CHECK(opcodeNote(6, index, value, pointer, 0), "opcode 6 hands on value, index, pointer"); break;
    case GDM_PIN_VALUE_CHANGED: checkPinChanged(calls, notes, index, answer); break;
    case 8:
    case 9: FUZZ_CHECK(opcodeNote(opcode, 0, 0, pointer, 0), "opcodes 8 and 9 hand on the pointer"); break;
    case 10:
        FUZZ_CHECK(notes.size() == 1 && notes[0].kind == Note::Answer10 && answer == notes[0].a,
                   "opcode 10 answers what OnHostOpcode10 says");
        break;
    case 11:
    case 12: FUZZ_CHECK(opcodeNote(opcode, index, 0, nullptr, 0), "opcodes 11 and 12 hand on the index"); break;
    default: break;
    }
    // A changed pin is exempt because its handler calls the host on purpose, and checkPinChanged
    // has already checked those calls and the answer. Opcode 10 is exempt only from the zero
    // answer.
    if (opcode != GDM_PIN_VALUE_CHANGED) {
        FUZZ_CHECK(calls.empty(), "the dispatcher itself calls nothing");
        FUZZ_CHECK(opcode == 10 || answer == 0, "the dispatcher answers 0");
    }
}

// The number of the changed pin selects which group of host calls the GUI tries out, and each
// group is checked against its own list of calls.
void FrameworkChecks::checkPinChanged(const std::vector<Callback> &calls, const std::vector<Note> &notes, int32_t pin,
                                      intptr_t answer) {
    FUZZ_CHECK(answer == 0, "GDM_PIN_VALUE_CHANGED answers 0");
    switch (pin) {
    case 0:
        FUZZ_CHECK(calls.size() == 2 && isCall(calls[0], GAM_GET_PIN_TEXT, 0) && isCall(calls[1], GAM_GET_PIN_TEXT, 0),
                   "GetText and GetTextLength: one GAM_GET_PIN_TEXT each");
        // Text and length come from two separate host calls, so each is compared with its own
        // answer; the two answers need not agree.
        FUZZ_CHECK(notes.size() == 1 && notes[0].text == upToZero(calls[0]),
                   "GetText copies the bytes up to the first zero, or nothing for no text");
        FUZZ_CHECK(notes[0].a == static_cast<int32_t>(upToZero(calls[1]).size()),
                   "GetTextLength measures up to the first zero");
        break;
    case 1:
        FUZZ_CHECK(calls.size() == 2 && isCall(calls[0], GAM_GET_PIN_VALUE, 1) &&
                       isCall(calls[1], GAM_GET_PIN_VALUE, 1),
                   "GetInt and GetFloat: one GAM_GET_PIN_VALUE each");
        // The first call is compared with the note's bits and the second with its integer, both as
        // raw words, so no float comparison can hide a difference.
        FUZZ_CHECK(notes.size() == 1 && notes[0].bits == calls[0].written_bits &&
                       static_cast<uint32_t>(notes[0].a) == calls[1].written_bits,
                   "both read the host's four bytes as they are");
        break;
    case 2: {
        FUZZ_CHECK(!calls.empty() && isCall(calls[0], GAM_GET_PIN_WIDE_TEXT, 2) && calls[0].value == 0 &&
                       calls[0].pointer == nullptr,
                   "GetWideText first asks the count");
        const auto count = static_cast<int32_t>(calls[0].answer);
        // With a negative count there must be neither a second call nor a note. A count of 0 is
        // not a failure and still leads to the second call.
        if (count < 0) {
            FUZZ_CHECK(calls.size() == 1 && notes.empty(), "a negative count fails before the second call");
            break;
        }
        FUZZ_CHECK(calls.size() == 2 && isCall(calls[1], GAM_GET_PIN_WIDE_TEXT, 2) && calls[1].value == count,
                   "then hands over a buffer of that many units");
        std::u16string expected = calls[1].wide;
        // Without a zero, find returns npos and substr keeps the whole text. With a count of 4 and
        // the units a, b, zero, c, the expected text is "ab".
        expected = expected.substr(0, expected.find(u'\0'));
        FUZZ_CHECK(notes.size() == 1 && notes[0].wide == expected &&
                       notes[0].wide.size() <= static_cast<std::size_t>(count),
                   "the units before the first zero, never more than the count");
        break;
    }
    case 3:
        // Pin 3 is only the trigger: the text goes to pin 4, and both numbers go to pin 5.
        FUZZ_CHECK(notes.size() == 1 && calls.size() == 3, "SetText, SetInt and SetFloat: one call each");
        FUZZ_CHECK(isCall(calls[0], GAM_SET_PIN_TEXT, 4) && calls[0].text == notes[0].text,
                   "SetText hands over the text's bytes");
        FUZZ_CHECK(isCall(calls[1], GAM_SET_PIN_VALUE, 5) && calls[1].value == notes[0].a && calls[1].option_bits == 0,
                   "SetInt: the value argument, option 0.0");
        // The integer and the float use the same opcode and pin, and differ only in which argument
        // carries the number, so the unused one must be zero.
        FUZZ_CHECK(isCall(calls[2], GAM_SET_PIN_VALUE, 5) && calls[2].value == 0 &&
                       calls[2].option_bits == notes[0].bits,
                   "SetFloat: value 0, the float in option bit for bit");
        break;
    case 4:
        FUZZ_CHECK(calls.size() == 4 && isCall(calls[0], 8, 4) && calls[0].value == 77 && calls[0].pointer != nullptr &&
                       calls[1].opcode == 18 && calls[2].opcode == 19 && calls[3].opcode == 20 &&
                       calls[1].pointer == calls[0].pointer && calls[3].pointer == calls[0].pointer,
                   "host codes 8, 18, 19 and 20 with the caller's arguments");
        // The note must be exactly 1 or 0, so a host answer of 5 still has to be noted as 1.
        FUZZ_CHECK(notes.size() == 1 && notes[0].a == (calls[3].answer != 0 ? 1 : 0),
                   "TestOpcode20 reads any non-zero answer as true");
        break;
    default: FUZZ_CHECK(calls.empty() && notes.empty(), "other pins do nothing"); break;
    }
}

} // namespace fuzzing
