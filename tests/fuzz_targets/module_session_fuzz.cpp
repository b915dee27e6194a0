// Fuzz target: zr_TextStash itself, both sides, through its two exports, in sessions the input
// decodes: instances made and closed, both dispatchers with any opcode the host may send, blocks of
// the process entry, events, pin-value notices, and every host answer (pin counts, clocks, texts that
// are missing, short, long or changing, any float) taken from the input.
//
// Input: one byte picks an operation (the list in `Operation`), the bytes after it are its
// arguments and the host's answers to what the module asks during it. At the end every instance
// still open is closed, so that whatever the module failed to release is reported as a leak.
//
// Besides the host's own rules (fuzz_host.h) each call is checked against what the module does:
// which callbacks each opcode makes, the pin descriptions, the shared process-member record, and
// the copy and paste worked out from the very answers the host gave.
#include "SEModule_base.h"
#include "entry_points.h"
#include "fuzz_check.h"
#include "fuzz_host.h"

#include <cstring>
#include <string>

namespace {

using fuzzing::AudioSlot;
using fuzzing::FuzzHost;
using fuzzing::GuiSlot;

// Turns the input into a session of calls on the module and checks what each one did. Session
// reads an operation and its arguments, and FuzzHost makes the call, taking its answers from the
// same input. ModuleChecks then compares the result and the logged callbacks with the expected
// behaviour. Expectations come from the answers actually given, so a host that lies or changes its
// mind is still judged exactly. When the input runs out, the remaining instances are closed.
constexpr int32_t kPins = 4;
// These are positions in kExpectedPins and also the indexes seen in callbacks, so they have to
// change together with the table's order.
constexpr int32_t kIoText = 0, kCopy = 1, kPaste = 2, kBuffer = 3;

struct ExpectedPin {
    const char *name;
    int32_t direction;
    int32_t datatype;
};
// The row number is the pin index that DM_GET_PIN_PROPERTIES is asked for.
constexpr ExpectedPin kExpectedPins[kPins] = {
    {"IO_TEXT", DR_OUT, DT_TEXT},
    {"COPY", DR_IN, DT_FLOAT},
    {"PASTE", DR_IN, DT_FLOAT},
    {"BUFFER", DR_IN, DT_TEXT},
};

// Gives the text as a reader of a zero-terminated string sees it: "ab", a zero byte and "cd" count
// as "ab", and a missing text counts as empty.
std::string upToZero(const fuzzing::Callback &c) { return c.no_text ? std::string() : std::string(c.text.c_str()); }

// The log must match in number and in order. Comparing the sizes first keeps calls[k++] within
// bounds, and an empty list matches only an empty log.
bool onlyCalls(const std::vector<fuzzing::Callback> &calls, std::initializer_list<int32_t> opcodes) {
    if (calls.size() != opcodes.size()) {
        return false;
    }
    std::size_t k = 0;
    for (int32_t opcode : opcodes) {
        if (calls[k++].opcode != opcode) {
            return false;
        }
    }
    return true;
}

// The hooks rely on host.calls() holding just the callbacks of the call being checked. Apart from
// the two fields below, which carry state from one call to another, they judge each call on its
// own.
class ModuleChecks : public fuzzing::Checks {
  public:
    // The host's own record for DM_GET_PIN_PROPERTIES, as it was before the call.
    SEPinProperties properties_before{};
    // Null until the first opcode 13 of the session; from then on every audio instance has to
    // answer this same address.
    const void *process_member_info = nullptr;

    void afterAudioDispatch(FuzzHost &host, AudioSlot &slot, int32_t opcode, int32_t index, int32_t value,
                            void *pointer, uint32_t option_bits, intptr_t answer) override {
        const auto &calls = host.calls();
        if (!slot.has_callback) {
            FUZZ_CHECK(calls.empty(), "an instance without a callback calls nothing");
        }
        // As an unsigned value, opcode -1 becomes 0xFFFFFFFF and ends in the default case with the
        // other opcodes that do nothing.
        switch (static_cast<uint32_t>(opcode)) {
        case DM_OPEN:
            FUZZ_CHECK(answer == 0, "DM_OPEN answers 0");
            if (slot.has_callback) {
                // The order counts too: the process function has to be announced before the pin
                // count is asked.
                FUZZ_CHECK(onlyCalls(calls, {AM_PROCESS_FUNCTION_CHANGED, AM_PIN_COUNT}),
                           "DM_OPEN installs the idle process function, then asks the pin count and no buffer "
                           "(no pin is an audio-side pin)");
                FUZZ_CHECK(slot.process_changes == 1, "one process function change, at DM_OPEN");
            }
            break;
        // Only the callbacks are checked here; the answer to DM_CLOSE is left open.
        case DM_CLOSE: FUZZ_CHECK(calls.empty(), "DM_CLOSE calls nothing"); break;
        case DM_SET_SAMPLE_RATE: {
            FUZZ_CHECK(calls.empty() && answer == 0, "DM_SET_SAMPLE_RATE answers 0 and calls nothing");
            auto *module = static_cast<SEModule_base *>(slot.instance);
            // The rate can be any float from the input. A plain == would reject a NaN that was
            // kept correctly and let -0.0 pass for 0.0.
            FUZZ_CHECK(fuzzing::bitsOfFloat(module->SampleRate()) == option_bits,
                       "the sample rate is kept bit for bit");
            break;
        }
        case DM_SET_BLOCK_SIZE:
            FUZZ_CHECK(calls.empty() && answer == 0, "DM_SET_BLOCK_SIZE answers 0 and calls nothing");
            // The value comes straight from the input, so zero and negative sizes have to be kept
            // as well.
            FUZZ_CHECK(static_cast<SEModule_base *>(slot.instance)->BlockSize() == value, "the block size is kept");
            break;
        case DM_GET_PIN_PROPERTIES:
            checkPinProperties(calls, index, static_cast<SEPinProperties *>(pointer), answer);
            break;
        case 13: {
            FUZZ_CHECK(calls.empty() && answer != 0, "opcode 13 answers the process-member record");
            const auto *info = reinterpret_cast<const SEProcessMemberInfo *>(answer);
            FUZZ_CHECK(process_member_info == nullptr || process_member_info == info,
                       "one process-member record for the whole library");
            process_member_info = info;
            FUZZ_CHECK(info->word0 == 1 && info->word1 == 8 && info->word3 == 1002, "the record's fixed words");
            // One record serves all instances, so its contents have to match whichever instance is
            // asking. An opened and an unopened instance get the same address, yet may need
            // different functions in it.
            FUZZ_CHECK(info->member != nullptr && info->member->function == slot.record->process_function &&
                           info->member->adjustment == 0,
                       "the record names this instance's current process function");
            break;
        }
        default: FUZZ_CHECK(calls.empty() && answer == 0, "other opcodes answer 0 and call nothing"); break;
        }
    }

    // Compares the record after the call with the copy taken before it, so it can tell fields the
    // module wrote from fields it left alone.
    void checkPinProperties(const std::vector<fuzzing::Callback> &calls, int32_t index, const SEPinProperties *p,
                            intptr_t answer) {
        FUZZ_CHECK(calls.empty(), "DM_GET_PIN_PROPERTIES calls nothing");
        const SEPinProperties &before = properties_before;
        if (index < 0 || index >= kPins) {
            FUZZ_CHECK(answer == 0, "an index past the pins answers 0");
            // Compares the whole record, so a write to any field shows, even one that is not
            // checked by name below.
            FUZZ_CHECK(std::memcmp(p, &before, sizeof before) == 0, "an index past the pins writes nothing");
            return;
        }
        const ExpectedPin &expected = kExpectedPins[index];
        FUZZ_CHECK(answer == 1, "a described pin answers 1");
        FUZZ_CHECK(p->name != nullptr && std::strcmp(p->name, expected.name) == 0, "the pin's name");
        FUZZ_CHECK(p->direction == expected.direction && p->datatype == expected.datatype, "direction and type");
        FUZZ_CHECK(p->flags == IO_UI_COMMUNICATION, "every pin is a user-interface pin");
        FUZZ_CHECK(p->value_address == before.value_address && p->reserved_16 == before.reserved_16 &&
                       p->reserved_20 == before.reserved_20 && p->reserved_28 == before.reserved_28,
                   "the fields the module does not describe keep the host's contents");
    }

    void afterProcess(FuzzHost &host, AudioSlot &slot, int32_t, int32_t) override {
        // DM_OPEN installs the idle function, and it needs a callback to make call 10. An instance
        // that is not yet opened, or has no callback, therefore has to stay silent.
        if (slot.has_callback && slot.opened) {
            FUZZ_CHECK(onlyCalls(host.calls(), {10}), "the idle process function makes host call 10, once");
        } else {
            FUZZ_CHECK(host.calls().empty(), "the fresh process function does nothing");
        }
    }

    // The list requires a sample-clock call, so this can hold only for an instance that has a
    // callback.
    void afterEvent(FuzzHost &host, AudioSlot &, const SEEvent &) override {
        // The clock for the delivery check; the pins are user-interface pins, so a status goes nowhere.
        FUZZ_CHECK(onlyCalls(host.calls(), {AM_SAMPLE_CLOCK}), "an event costs one sample-clock call");
    }

    void afterGuiDispatch(FuzzHost &host, GuiSlot &, int32_t opcode, int32_t index, int32_t, void *, uint32_t,
                          intptr_t answer) override {
        const auto &calls = host.calls();
        switch (static_cast<uint32_t>(opcode)) {
        case GDM_START:
            FUZZ_CHECK(onlyCalls(calls, {22}) && answer == 0, "GDM_START makes host call 22 and answers 0");
            break;
        // As with DM_CLOSE on the audio side, the answer itself is not checked.
        case GDM_CLOSE: FUZZ_CHECK(onlyCalls(calls, {22}), "the user interface calls 22 as it ends"); break;
        case GDM_PIN_VALUE_CHANGED:
            FUZZ_CHECK(answer == 0, "GDM_PIN_VALUE_CHANGED answers 0");
            // The answer is 0 whether or not a copy took place, so only the logged callbacks show
            // what the notice did.
            checkCopyPaste(calls, index);
            break;
        case 10: FUZZ_CHECK(calls.empty() && answer == 1, "opcode 10 answers 1"); break;
        default: FUZZ_CHECK(calls.empty() && answer == 0, "other opcodes answer 0 and call nothing"); break;
        }
    }

    // COPY (PASTE) reads its own value; at 0.0 or below it measures IO_TEXT (BUFFER) and, from two
    // bytes on, reads it again and writes exactly that second reading to BUFFER (IO_TEXT).
    static void checkCopyPaste(const std::vector<fuzzing::Callback> &calls, int32_t pin) {
        if (pin != kCopy && pin != kPaste) {
            FUZZ_CHECK(calls.empty(), "a notice of IO_TEXT, BUFFER or another pin does nothing");
            return;
        }
        const int32_t source = pin == kCopy ? kIoText : kBuffer;
        const int32_t target = pin == kCopy ? kBuffer : kIoText;
        FUZZ_CHECK(!calls.empty() && calls[0].opcode == GAM_GET_PIN_VALUE && calls[0].index == pin,
                   "a trigger first reads its own value");
        // Written as a negated <= so that NaN, for which every ordering comparison is false, lands
        // here with the values above 0.0. Both 0.0 and -0.0 go on to the copy.
        if (!(fuzzing::floatFromBits(calls[0].written_bits) <= 0.0f)) {
            FUZZ_CHECK(calls.size() == 1, "a trigger above 0.0, or NaN, does nothing more");
            return;
        }
        FUZZ_CHECK(calls.size() >= 2 && calls[1].opcode == GAM_GET_PIN_TEXT && calls[1].index == source,
                   "then it measures the source text");
        // The length is that of the first reading up to its zero byte: "a" ends after two
        // callbacks, "ab" goes on to four.
        if (upToZero(calls[1]).size() < 2) {
            FUZZ_CHECK(calls.size() == 2, "a source shorter than two bytes is not copied");
            return;
        }
        FUZZ_CHECK(calls.size() == 4, "a copy reads the source again and writes the target, nothing more");
        FUZZ_CHECK(calls[2].opcode == GAM_GET_PIN_TEXT && calls[2].index == source, "the second reading");
        FUZZ_CHECK(calls[3].opcode == GAM_SET_PIN_TEXT && calls[3].index == target, "the write to the target");
        // The host may answer the two readings differently. If the first gives "hello" and the
        // second gives no text, the target has to receive an empty text, not "hello".
        FUZZ_CHECK(calls[3].text == upToZero(calls[2]), "the target gets the second reading up to its zero byte");
    }
};

// The order is the input format: a byte is taken modulo kOperations, which is 12, so 15 means
// kAudioDispatch. Inserting or moving an entry changes what existing seed files do.
enum Operation : uint8_t {
    kMakeAudio,
    kMakeGui,
    kOtherExports,
    kAudioDispatch,
    kProcess,
    kEventNow,
    kEventLater,
    kGuiDispatch,
    kPinNotice,
    kHostSetsPin,
    kCloseAudio,
    kCloseGui,
    kOperations
};

class Session {
  public:
    Session(const uint8_t *data, std::size_t size) : m_in(data, size), m_host(m_in, m_checks) {}

    // Every round consumes at least the operation byte, so the loop ends. An operation cut short
    // by the end of the input still runs, with zeros for what is left.
    void run() {
        while (!m_in.empty()) {
            step(static_cast<Operation>(m_in.byte() % kOperations));
        }
        // The input is used up by now, so any answer drawn from it during these closes comes from
        // zero bytes.
        m_host.closeAll();
    }

  private:
    void step(Operation op) {
        switch (op) {
        case kMakeAudio: makeAudio(); break;
        case kMakeGui: makeGui(); break;
        case kOtherExports: otherExports(); break;
        case kAudioDispatch:
            // With no instance to pick, the operation does nothing and the next byte is read as a
            // new operation.
            if (AudioSlot *slot = m_host.pickAudio()) {
                audioDispatch(*slot);
            }
            break;
        case kProcess: m_host.processSome(); break;
        case kEventNow:
        case kEventLater: m_host.eventSome(op == kEventLater); break;
        case kGuiDispatch:
            if (GuiSlot *slot = m_host.pickGui()) {
                guiDispatch(*slot);
            }
            break;
        case kPinNotice: m_host.noticeSome(kPins, 240); break;
        case kHostSetsPin: m_host.setSomePin(kPins); break;
        case kCloseAudio: m_host.closeSomeAudio(); break;
        case kCloseGui: m_host.closeSomeGui(); break;
        // The modulo in run never yields this value; the case only completes the switch over the
        // enumeration.
        case kOperations: break;
        }
    }

    void makeAudio() {
        AudioSlot *slot = m_host.freeAudio();
        // Checked before makeModule, since a record made without a free slot would have nobody to
        // close it.
        if (slot == nullptr) {
            return;
        }
        // A host always passes a callback; the library also copes without one.
        const bool with_callback = m_in.byte() % 8 != 0;
        const int32_t handle = m_host.nextHandle();
        auto *record = static_cast<SEModuleRecord *>(
            makeModule(0, SE_KIND_AUDIO, with_callback ? FuzzHost::callback() : nullptr, handle));
        // Attached before the checks below, so the host already holds the record when they look at
        // it.
        m_host.attachAudio(*slot, record, with_callback);
        FUZZ_CHECK(record->host_handle == handle && record->instance != nullptr && record->reserved1 == 0,
                   "a fresh audio record holds the handle and the instance");
        for (int32_t word : record->reserved2) {
            FUZZ_CHECK(word == 0, "the reserved words are 0");
        }
    }

    void makeGui() {
        GuiSlot *slot = m_host.freeGui();
        if (slot == nullptr) {
            return;
        }
        const int32_t handle = m_host.nextHandle();
        auto *record = static_cast<SEGuiRecord *>(makeModule(0, SE_KIND_GUI, FuzzHost::callback(), handle));
        // The user-interface slot is given its pin count here, whereas an audio slot gets its
        // count when the module asks AM_PIN_COUNT.
        m_host.attachGui(*slot, record, kPins);
        FUZZ_CHECK(record->host_handle == handle && record->instance != nullptr, "a fresh user-interface record");
        for (int32_t word : record->reserved) {
            FUZZ_CHECK(word == 0, "the reserved words are 0");
        }
    }

    // The exports with arguments that name no instance: no record, and properties only for index 0.
    void otherExports() {
        // An odd byte asks for a full integer, an even one for a second byte giving 0 to 3. Small
        // values keep the valid index and kinds frequent.
        const int32_t index = m_in.flag() ? m_in.i32() : static_cast<int32_t>(m_in.byte() % 4);
        const int32_t kind = m_in.flag() ? m_in.i32() : static_cast<int32_t>(m_in.byte() % 4);
        // Index 0 with a valid kind is left out because it would make a real instance that no slot
        // holds and nothing would close.
        if (!(index == 0 && (kind == SE_KIND_AUDIO || kind == SE_KIND_GUI))) {
            FUZZ_CHECK(makeModule(index, kind, FuzzHost::callback(), 0) == nullptr,
                       "makeModule answers null for any other index or kind");
        }
        SEModuleProperties properties;
        // The fill pattern makes an untouched field recognisable, as getModuleProperties gets no
        // zeros it could leave in place unnoticed.
        std::memset(&properties, 0x5A, sizeof properties);
        const SEModuleProperties before = properties;
        const int32_t found = getModuleProperties(index, &properties);
        FUZZ_CHECK(properties.common_word == 0x8B6, "the common word is written for every index");
        if (index != 0) {
            FUZZ_CHECK(found == 0, "only index 0 names a module");
            // The pointers are compared as addresses and not followed: for another index they
            // still hold the fill pattern and point to no text.
            FUZZ_CHECK(properties.name == before.name && properties.id == before.id &&
                           properties.about == before.about && properties.word_a == before.word_a &&
                           properties.word_b == before.word_b,
                       "another index writes only the common word");
            return;
        }
        FUZZ_CHECK(found == 1, "index 0 names the module");
        FUZZ_CHECK(std::strcmp(properties.name, "zr_TextStash") == 0 &&
                       std::strcmp(properties.id, "zr_TextStash") == 0 &&
                       std::strcmp(properties.about, "zr_TextStash") == 0,
                   "the module's name, id and about text");
        FUZZ_CHECK(properties.word_a == 0x200 && properties.word_b == 0x100, "the two property words");
    }

    void audioDispatch(AudioSlot &slot) {
        // Any opcode the host may send: the named ones, the unnamed ones the library ignores or
        // forwards, and large or negative ones; never 7 or 10, and DM_OPEN once.
        static constexpr int32_t kOpcodes[] = {
            DM_OPEN, DM_SET_SAMPLE_RATE, DM_SET_BLOCK_SIZE, 4, 5, DM_GET_PIN_PROPERTIES, 8, 9, 11, 12, 13, 14, 200, -1};
        const uint8_t pick = m_in.byte();
        // The table has 14 entries, so picks below 28 choose from it, each entry twice, and 15
        // gives DM_SET_SAMPLE_RATE. Higher picks read a raw integer.
        int32_t opcode = pick < 2 * std::size(kOpcodes) ? kOpcodes[pick % std::size(kOpcodes)] : m_in.i32();
        // Replaced and not skipped, so the arguments are still read and the call still made.
        // Closing has its own operation, which goes through the host.
        if (opcode == 7 || opcode == 10 || opcode == DM_CLOSE || (opcode == DM_OPEN && slot.opened)) {
            opcode = 9;
        }
        // The short form gives -1 to 4, which is the four pins and one index beyond each end.
        const int32_t index = m_in.flag() ? m_in.i32() : static_cast<int32_t>(m_in.byte() % 6) - 1;
        const int32_t value = m_in.flag() ? m_in.i32() : static_cast<int32_t>(m_in.byte());
        const uint32_t option_bits = m_in.floatBits();
        SEPinProperties properties = m_host.hostPropertiesRecord();
        // The copy has to be taken before the dispatch, because checkPinProperties uses it to see
        // what the call wrote.
        m_checks.properties_before = properties;
        // Only DM_GET_PIN_PROPERTIES gets the record, which lives just for this function; the
        // others get the scratch block.
        void *pointer = opcode == DM_GET_PIN_PROPERTIES ? static_cast<void *>(&properties) : m_scratch;
        m_host.audioDispatch(slot, opcode, index, value, pointer, option_bits);
    }

    void guiDispatch(GuiSlot &slot) {
        const uint8_t pick = m_in.byte();
        // Picks below 26 give 0 to 12, each twice; 26 to 249 give 13 to 15, as 100 gives 14; the
        // last six read a raw integer.
        int32_t opcode = pick < 26 ? pick % 13 : pick < 250 ? 13 + pick % 3 : m_in.i32();
        // The close opcode goes out only through the host's own close operations, so a random
        // dispatch cannot end an instance the slot still holds.
        if (opcode == GDM_CLOSE) {
            opcode = 13;
        }
        // Each argument is read in a statement of its own, because C++ leaves the evaluation order
        // of call arguments open and a seed has to decode the same way everywhere.
        const int32_t index = m_in.flag() ? m_in.i32() : static_cast<int32_t>(m_in.byte() % 6) - 1;
        const int32_t value = m_in.i32();
        const uint32_t option_bits = m_in.floatBits();
        m_host.guiDispatch(slot, opcode, index, value, m_in.flag() ? m_scratch : nullptr, option_bits);
    }

    // m_host is built with references to the input and the checks, so both have to be declared
    // before it: members are constructed in this order and destroyed in reverse.
    fuzzing::Input m_in;
    ModuleChecks m_checks;
    FuzzHost m_host;
    // Shared by both dispatchers and not cleared between calls, so a later call may find what an
    // earlier one wrote.
    alignas(8) char m_scratch[64] = {};
};

} // namespace

// Each input gets its own session, so slots, log and checks start fresh and a failing input can be
// replayed alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Session session(data, size);
    session.run();
    return 0;
}
