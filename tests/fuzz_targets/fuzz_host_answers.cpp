// FuzzHost's answers: the callback the modules get, the rules every callback is held to, and the
// answers the input picks, code by code.
#include "fuzz_host.h"

#include "fuzz_check.h"

#include <algorithm>
#include <cstring>

namespace fuzzing {

// Answers each callback a module makes and logs it for later checks. The static entry forwards to
// the running host's answer, which checks the caller, finds the slot its record belongs to and
// hands over to the audio or the user-interface rules. Those check the arguments against the
// slot's state and take most answers from the shared input, so callbacks consume the same bytes as
// the session's operations. A text lent to a module lives at most until its next callback.
intptr_t SE_CALL FuzzHost::entry(void *record, int32_t opcode, int32_t index, int32_t value, void *pointer,
                                 float option) noexcept {
    FUZZ_CHECK(s_current != nullptr, "a module calls its host only while the host runs");
    return s_current->answer(record, opcode, index, value, pointer, option);
}

// Builds the log entry first, lets the side's function fill in its text, event or written bits
// through the reference, then stores the answer and appends the entry. The log therefore holds
// finished callbacks in the order they were made.
intptr_t FuzzHost::answer(void *record, int32_t opcode, int32_t index, int32_t value, void *pointer, float option) {
    FUZZ_CHECK(m_active != nullptr, "a module calls its host only during a host call into it");
    FUZZ_CHECK(record == m_active, "a module calls its host with its own record");
    // Runs before the new answer, which may lend a text of its own. A module has to copy a lent
    // text before its next callback, even when that callback hands the same text back.
    releaseLentTexts();
    Callback call;
    call.opcode = opcode;
    call.index = index;
    call.value = value;
    call.pointer = pointer;
    // Kept as bits so that the zero checks are exact: -0.0 equals 0.0 as a float, but its bits are
    // 0x80000000 and fail them.
    call.option_bits = bitsOfFloat(option);
    intptr_t result = 0;
    bool found = false;
    for (AudioSlot &slot : m_audio) {
        if (slot.record == record) {
            FUZZ_CHECK(slot.has_callback, "an instance made without a callback calls nothing");
            call.side = Side::Audio;
            result = answerAudio(slot, call);
            found = true;
        }
    }
    for (GuiSlot &slot : m_gui) {
        if (!found && slot.record == record) {
            call.side = Side::Gui;
            result = answerGui(slot, call);
            found = true;
        }
    }
    FUZZ_CHECK(found, "the calling record is one the host holds");
    call.answer = result;
    m_calls.push_back(std::move(call));
    return result;
}

// One byte picks the kind, and four more follow only for the last case. A byte of 6 gives -1, a
// byte of 7 reads a full integer, and an exhausted input gives 0.
intptr_t FuzzHost::anyWord() {
    switch (m_in.byte() % 4) {
    case 0: return 0;
    case 1: return 1;
    case 2: return -1;
    default: return static_cast<intptr_t>(m_in.i32());
    }
}

// Copies every byte, inner zeros included, into a block of exactly size + 1, so a read past the
// final zero leaves the allocation. Each block is owned separately, so growing m_lent does not
// move it.
const char *FuzzHost::lendText(const std::string &text) {
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';
    m_lent.push_back(std::move(copy));
    return m_lent.back().get();
}

void FuzzHost::releaseLentTexts() { m_lent.clear(); }

intptr_t FuzzHost::answerAudio(AudioSlot &slot, Callback &call) {
    FUZZ_CHECK(call.option_bits == 0, "the audio side passes 0.0 as option");
    // A slot whose pin count is zero or negative accepts no index at all.
    const bool pin_ok = call.index >= 0 && call.index < slot.pin_count;
    switch (call.opcode) {
    case 0:
    case 1: FUZZ_CHECK(pin_ok, "Send and Query name a pin the host holds"); return anyWord();
    case 4: {
        FUZZ_CHECK(pin_ok, "SendAt names a pin the host holds");
        // The pointer argument carries a number here, not an address, and is never dereferenced.
        const auto word = reinterpret_cast<uintptr_t>(call.pointer);
        FUZZ_CHECK(word <= 0xFFFFFFFFu, "SendAt carries a 32-bit sample clock");
        FUZZ_CHECK(static_cast<uint32_t>(word) >= slot.clock, "SendAt is not earlier than the sample clock");
        return anyWord();
    }
    case AM_SAMPLE_CLOCK: return static_cast<intptr_t>(slot.clock);
    case AM_PIN_BUFFER: {
        FUZZ_CHECK(pin_ok, "AM_PIN_BUFFER names a pin the host holds");
        const auto pin = static_cast<std::size_t>(call.index);
        // A buffer is made, zeroed, at the first request and kept, so later requests for the same
        // pin get the same address. Resizing moves the owners, not the float blocks already handed
        // out.
        if (slot.buffers.size() <= pin) {
            slot.buffers.resize(pin + 1);
        }
        if (slot.buffers[pin] == nullptr) {
            slot.buffers[pin].reset(new float[kBufferFrames]());
        }
        return reinterpret_cast<intptr_t>(slot.buffers[pin].get());
    }
    case AM_BUFFER_CLOCK:
        FUZZ_CHECK(pin_ok, "AM_BUFFER_CLOCK names a pin the host holds");
        return static_cast<intptr_t>(slot.buffer_clock);
    case 10: return anyWord();
    case AM_PIN_COUNT: {
        // The count is drawn from the input only while the instance opens; later questions repeat
        // it, so the pin checks and the module work from the same number.
        if (!slot.opening) {
            return slot.pin_count;
        }
        const uint32_t pick = m_in.below(kMostPinCount + 6);
        // Pick 0 gives INT32_MIN, 1 gives -4, 5 gives 0, and the highest pick, kMostPinCount + 5,
        // gives kMostPinCount.
        slot.pin_count = pick == 0 ? INT32_MIN : static_cast<int32_t>(pick) - 5;
        return slot.pin_count;
    }
    case AM_ADD_EVENT: {
        FUZZ_CHECK(call.pointer != nullptr, "AM_ADD_EVENT hands over an event");
        std::memcpy(&call.event, call.pointer, sizeof call.event);
        FUZZ_CHECK(call.event.reserved == 0, "an event the library builds has reserved 0");
        FUZZ_CHECK(call.event.time_stamp >= slot.clock, "an event is not earlier than the sample clock");
        // Events beyond the limit are still checked, logged and answered, but the slot does not
        // keep them.
        if (slot.events.size() < kMostEvents) {
            slot.events.push_back(call.event);
        }
        return anyWord();
    }
    case AM_PROCESS_FUNCTION_CHANGED:
        // The callback does not pass the function, it is read from the record, so the module has
        // to store it there before it calls.
        slot.process = slot.record->process_function;
        FUZZ_CHECK(slot.process != nullptr, "the process function the host is told of can be called");
        ++slot.process_changes;
        return anyWord();
    default: FUZZ_FAIL("an audio-side instance uses only the audio callback codes");
    }
}

intptr_t FuzzHost::answerGui(GuiSlot &slot, Callback &call) {
    const bool pin_ok = call.index >= 0 && static_cast<std::size_t>(call.index) < slot.pins.size();
    if (call.opcode != GAM_SET_PIN_VALUE) {
        FUZZ_CHECK(call.option_bits == 0, "the user-interface side passes 0.0 as option but to set a float");
    }
    switch (call.opcode) {
    case GAM_SET_PIN_TEXT: {
        FUZZ_CHECK(pin_ok, "GAM_SET_PIN_TEXT names a pin the host holds");
        FUZZ_CHECK(call.pointer != nullptr, "GAM_SET_PIN_TEXT hands over bytes, never null");
        // Takes a copy up to the first zero byte, so neither the log nor the pin depends on the
        // module's memory afterwards.
        call.text = static_cast<const char *>(call.pointer);
        slot.pins[static_cast<std::size_t>(call.index)].text = call.text;
        slot.notices.push_back(call.index);
        return anyWord();
    }
    case GAM_GET_PIN_TEXT: {
        FUZZ_CHECK(pin_ok, "GAM_GET_PIN_TEXT names a pin the host holds");
        GuiPinValue &pin = slot.pins[static_cast<std::size_t>(call.index)];
        // Remainders 0 to 3 share the default, so half of all byte values give the pin's text as
        // it stands.
        switch (m_in.byte() % 8) {
        // Null is logged as no_text, which keeps a missing text apart from an empty one.
        case 4: call.no_text = true; return 0;
        case 5: // the value changed since the last call
            // Stored in the pin as well, so later readings see the new text; the long and the
            // zero-byte answers leave the pin alone.
            pin.text = m_in.bytes(300);
            call.text = pin.text;
            break;
        case 6: { // long
            const std::size_t length = (static_cast<std::size_t>(m_in.u16()) % kLongText) + 1;
            call.text.assign(length, static_cast<char>('A' + m_in.byte() % 26));
            break;
        }
        case 7: // zero bytes inside: only what comes before the first one is the text
            call.text = pin.text + std::string(1, '\0') + m_in.bytes(16);
            break;
        default: call.text = pin.text; break;
        }
        return reinterpret_cast<intptr_t>(lendText(call.text));
    }
    case GAM_GET_PIN_VALUE: {
        FUZZ_CHECK(pin_ok, "GAM_GET_PIN_VALUE names a pin the host holds");
        FUZZ_CHECK(call.pointer != nullptr, "GAM_GET_PIN_VALUE hands over a destination");
        const GuiPinValue &pin = slot.pins[static_cast<std::size_t>(call.index)];
        // The bits handed out are logged because they may differ from the pin's, and the checks
        // must judge the module by what it received.
        call.written_bits = m_in.flag() ? m_in.floatBits() : pin.bits;
        std::memcpy(call.pointer, &call.written_bits, sizeof call.written_bits);
        return anyWord();
    }
    case GAM_SET_PIN_VALUE:
        FUZZ_CHECK(pin_ok, "GAM_SET_PIN_VALUE names a pin the host holds");
        // With one of the two zero, the OR keeps the other unchanged: value 0 with option 1.0
        // stores 0x3F800000.
        slot.pins[static_cast<std::size_t>(call.index)].bits = static_cast<uint32_t>(call.value) | call.option_bits;
        slot.notices.push_back(call.index);
        return anyWord();
    case GAM_GET_PIN_WIDE_TEXT: {
        FUZZ_CHECK(pin_ok, "GAM_GET_PIN_WIDE_TEXT names a pin the host holds");
        const std::string &text = slot.pins[static_cast<std::size_t>(call.index)].text;
        if (call.pointer == nullptr && call.value == 0) {
            // The first call: how many units the text needs. A careless host miscounts.
            static constexpr int32_t kCounts[] = {-1, INT32_MIN, 0, 1, 2, 3};
            const uint8_t pick = m_in.byte();
            const int32_t honest = static_cast<int32_t>(text.size()) + 1;
            // Picks 0 to 7 take a table entry, 6 and 7 wrapping to the first two; 8 to 127 are
            // honest, so "abc" gives 4; the rest give 0 to 39, as 130 gives 10.
            slot.wide_count = pick < 8 ? kCounts[pick % 6] : pick < 128 ? honest : static_cast<int32_t>(pick % 40);
            slot.wide_asked = true;
            return slot.wide_count;
        }
        FUZZ_CHECK(slot.wide_asked && call.value == slot.wide_count,
                   "the second GAM_GET_PIN_WIDE_TEXT carries the count the first answered");
        FUZZ_CHECK(call.pointer != nullptr, "the second GAM_GET_PIN_WIDE_TEXT hands over a buffer");
        slot.wide_asked = false;
        // The text's bytes as units, a few beyond the Latin range, and a zero unit if it fits and
        // the host writes one; never more than the count.
        std::u16string units;
        for (unsigned char c : text) {
            // The loop reads unsigned bytes, so high ones do not turn negative: 0xE9 stays 0x00E9,
            // while 0xF5 becomes 0x30F5.
            units.push_back(c >= 0xF0 ? static_cast<char16_t>(0x3000 + c) : static_cast<char16_t>(c));
        }
        if (m_in.byte() % 4 != 0) {
            units.push_back(u'\0');
        }
        // With a count of 2, "abc" and its zero unit are cut to "ab", so the module can get a full
        // buffer with no terminator.
        units.resize(std::min(units.size(), static_cast<std::size_t>(call.value)));
        std::memcpy(call.pointer, units.data(), units.size() * sizeof(char16_t));
        call.wide = units;
        return anyWord();
    }
    case 8:
    case 18:
    case 19:
    case 20:
    case 22: return anyWord();
    default: FUZZ_FAIL("a user-interface instance uses only the user-interface callback codes");
    }
}

} // namespace fuzzing
