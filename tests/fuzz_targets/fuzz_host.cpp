/*
 * Runs the host side of a session: up to four audio-side and four user-interface instances sit in
 * slots, and a slot is free when its record is null. A dispatch opens a CallScope around the
 * module's entry, closes it, then hands the result to m_checks, which can read the callbacks
 * gathered during the call. processBlock adds a sample clock to this, cutting a block at the time
 * stamps of queued events so that each is delivered before the frame it belongs to. Choices are
 * drawn from m_in as they are needed, so adding or reordering a draw changes what an existing
 * input means. The owner must close the instances before destroying the host.
 */
#include "fuzz_host.h"

#include "fuzz_check.h"

#include <algorithm>
#include <cstring>

namespace fuzzing {

namespace {

// The host's samples: any bits, NaNs included, from one seed of the input per block.
uint32_t nextBits(uint32_t &state) {
    // A xorshift step: a state of 1 becomes 0x2001, stays so after the right shift, and ends as
    // 0x42021. Zero maps to zero, so a zero seed gives a block of silent buffers.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

} // namespace

// Marks the instance the host is calling; what the module lent or the host lent ends with it.
class CallScope {
  public:
    CallScope(FuzzHost &host, void *record) : m_host(host) {
        FUZZ_CHECK(host.m_active == nullptr, "the host makes one call at a time");
        host.m_active = record;
        // Cleared on entry and not on exit, so that the checks run after the scope has ended still
        // see what the call did.
        host.m_calls.clear();
    }
    ~CallScope() {
        m_host.releaseLentTexts();
        m_host.m_active = nullptr;
    }
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

  private:
    FuzzHost &m_host;
};

FuzzHost::FuzzHost(Input &input, Checks &checks) : m_in(input), m_checks(checks) {
    // Callbacks find the host through this one static pointer, so a second host would take over
    // the callbacks of the first one's instances.
    FUZZ_CHECK(s_current == nullptr, "one host at a time");
    s_current = this;
}

FuzzHost::~FuzzHost() {
    for (const AudioSlot &slot : m_audio) {
        FUZZ_CHECK(slot.record == nullptr, "the session closes every audio-side instance");
    }
    for (const GuiSlot &slot : m_gui) {
        FUZZ_CHECK(slot.record == nullptr, "the session closes every user-interface instance");
    }
    s_current = nullptr;
}

SEHostCallback FuzzHost::callback() { return &FuzzHost::entry; }

AudioSlot *FuzzHost::freeAudio() {
    for (AudioSlot &slot : m_audio) {
        if (slot.record == nullptr) {
            return &slot;
        }
    }
    return nullptr;
}

GuiSlot *FuzzHost::freeGui() {
    for (GuiSlot &slot : m_gui) {
        if (slot.record == nullptr) {
            return &slot;
        }
    }
    return nullptr;
}

// Packs the live slots together before drawing, so each draw lands on an instance: with slots 0
// and 2 live, a draw of 1 picks slot 2. With none live it reads nothing from the input.
AudioSlot *FuzzHost::pickAudio() {
    AudioSlot *live[kMostInstances];
    uint32_t n = 0;
    for (AudioSlot &slot : m_audio) {
        if (slot.record != nullptr) {
            live[n++] = &slot;
        }
    }
    return n == 0 ? nullptr : live[m_in.below(n)];
}

GuiSlot *FuzzHost::pickGui() {
    GuiSlot *live[kMostInstances];
    uint32_t n = 0;
    for (GuiSlot &slot : m_gui) {
        if (slot.record != nullptr) {
            live[n++] = &slot;
        }
    }
    return n == 0 ? nullptr : live[m_in.below(n)];
}

void FuzzHost::attachAudio(AudioSlot &slot, SEModuleRecord *record, bool has_callback) {
    FUZZ_CHECK(record != nullptr, "makeModule answers a record for an audio-side instance");
    FUZZ_CHECK(record->magic == SE_MODULE_RECORD_MAGIC && record->version == 1, "the record's magic and version");
    FUZZ_CHECK(record->dispatcher != nullptr && record->process_function != nullptr &&
                   record->event_function != nullptr,
               "a fresh record holds all three entries");
    slot = AudioSlot{};
    slot.record = record;
    slot.instance = record->instance;
    slot.process = record->process_function;
    slot.has_callback = has_callback;
    // Far enough from the wrap that no session reaches it.
    slot.clock = m_in.u32() & 0x7FFFFFFFu;
    // The two clocks start equal and part during a block: clock moves with each stretch, while
    // buffer_clock stays at the block's first frame.
    slot.buffer_clock = slot.clock;
}

void FuzzHost::attachGui(GuiSlot &slot, SEGuiRecord *record, int32_t pins) {
    FUZZ_CHECK(record != nullptr, "makeModule answers a record for a user-interface instance");
    FUZZ_CHECK(record->magic == SE_GUI_RECORD_MAGIC && record->version == 1 && record->dispatcher != nullptr,
               "the user-interface record's magic, version and dispatcher");
    slot = GuiSlot{};
    slot.record = record;
    slot.instance = record->instance;
    slot.pins.resize(static_cast<std::size_t>(pins));
    for (GuiPinValue &pin : slot.pins) {
        pin.text = m_in.bytes(16);
        pin.bits = m_in.floatBits();
    }
}

intptr_t FuzzHost::audioDispatch(AudioSlot &slot, int32_t opcode, int32_t index, int32_t value, void *pointer,
                                 uint32_t option_bits) {
    FUZZ_CHECK(slot.record != nullptr, "the host calls only a live instance");
    FUZZ_CHECK(opcode != 7 && opcode != 10, "the host never sends opcode 7 or 10 to the audio side");
    const bool open = opcode == DM_OPEN;
    FUZZ_CHECK(!open || !slot.opened, "the host opens an instance once");
    SEModuleRecord *record = slot.record;
    intptr_t result;
    {
        CallScope scope(*this, record);
        // Raised only around the entry call, while `opened` is set after it returns, so during
        // DM_OPEN itself the instance is opening but not yet open.
        slot.opening = open;
        result = record->dispatcher(record, opcode, index, value, pointer, floatFromBits(option_bits));
        slot.opening = false;
    }
    if (open) {
        slot.opened = true;
    }
    if (opcode == DM_CLOSE) {
        FUZZ_CHECK(result == 1, "DM_CLOSE answers 1");
        // Only the record is cleared before the check, which can then tell that the instance is
        // gone but still read its events, buffers and counters. The whole slot is reset once the
        // check has run.
        slot.record = nullptr;
    }
    m_checks.afterAudioDispatch(*this, slot, opcode, index, value, pointer, option_bits, result);
    if (opcode == DM_CLOSE) {
        slot = AudioSlot{};
    }
    return result;
}

intptr_t FuzzHost::guiDispatch(GuiSlot &slot, int32_t opcode, int32_t index, int32_t value, void *pointer,
                               uint32_t option_bits) {
    FUZZ_CHECK(slot.record != nullptr, "the host calls only a live instance");
    SEGuiRecord *record = slot.record;
    intptr_t result;
    {
        CallScope scope(*this, record);
        result = record->dispatcher(record, opcode, index, value, pointer, floatFromBits(option_bits));
    }
    if (opcode == GDM_CLOSE) {
        FUZZ_CHECK(result == 1, "GDM_CLOSE answers 1");
        slot.record = nullptr;
    }
    m_checks.afterGuiDispatch(*this, slot, opcode, index, value, pointer, option_bits, result);
    if (slot.record == nullptr) {
        slot = GuiSlot{};
        return result;
    }
    // Must follow the checks: each notice is a dispatch of its own, whose CallScope clears the
    // callbacks of this call. The answer returned is still that of the original call.
    tellNotices(slot);
    return result;
}

// The host tells the user interface of each value it set, after the call that set it, as the host
// application does; a chain of notices that keeps setting values is cut after a few rounds.
void FuzzHost::tellNotices(GuiSlot &slot) {
    // Each notice goes back through guiDispatch and so may come here again, one level deeper. Pins
    // set by a notice at the fourth level are dropped instead of being told.
    if (m_notice_depth >= 4) {
        slot.notices.clear();
        return;
    }
    ++m_notice_depth;
    std::vector<int32_t> pins;
    // Takes the list away before looping, because a notice can set further pins; those go into the
    // emptied list and are told by the nested call, without disturbing this loop.
    pins.swap(slot.notices);
    for (int32_t pin : pins) {
        if (slot.record == nullptr) {
            break;
        }
        guiDispatch(slot, GDM_PIN_VALUE_CHANGED, pin, 0, nullptr, 0);
    }
    --m_notice_depth;
}

void FuzzHost::fillBuffers(AudioSlot &slot) {
    // One word is drawn even when no pin has a buffer yet. The buffers share the generator's
    // state, so their contents differ from pin to pin, and entries that are still null are skipped
    // without advancing it.
    uint32_t state = m_in.u32();
    for (auto &buffer : slot.buffers) {
        if (buffer == nullptr) {
            continue;
        }
        for (int32_t k = 0; k < kBufferFrames; ++k) {
            buffer[k] = floatFromBits(nextBits(state));
        }
    }
}

void FuzzHost::deliver(AudioSlot &slot, const SEEvent &event) {
    FUZZ_CHECK(event.time_stamp == slot.clock, "the host delivers an event when its clock reaches it");
    // Tested again at delivery, since a queued event passes here long after it was made. A dropped
    // event gets no afterEvent check either.
    if (event.event_type == EVT_PIN_STATUS && !(slot.opened && slot.pin_count > 0)) {
        return; // the library has no pin to give it to
    }
    {
        CallScope scope(*this, slot.record);
        // The module gets a copy, so whatever it writes there cannot alter the event that the
        // checks compare against.
        SEEvent copy = event;
        slot.record->event_function(slot.instance, &copy);
    }
    m_checks.afterEvent(*this, slot, event);
}

void FuzzHost::deliverDue(AudioSlot &slot) {
    for (int delivered = 0; slot.record != nullptr;) {
        // Searches from the start each time, because the call may append events and invalidate
        // iterators; for the same reason the event is copied and erased before delivery. Events at
        // one clock go out in queue order, and those added for the current clock are picked up in
        // the same pass.
        const auto due = std::find_if(slot.events.begin(), slot.events.end(),
                                      [&](const SEEvent &e) { return e.time_stamp == slot.clock; });
        if (due == slot.events.end()) {
            return;
        }
        const SEEvent event = *due;
        slot.events.erase(due);
        deliver(slot, event);
        if (++delivered == kMostEventsAtOneClock) {
            // An instance that keeps adding events at the same clock: the rest are dropped rather
            // than left behind the clock.
            slot.events.erase(std::remove_if(slot.events.begin(), slot.events.end(),
                                             [&](const SEEvent &e) { return e.time_stamp == slot.clock; }),
                              slot.events.end());
            return;
        }
    }
}

// With clock 1000, 100 frames and events at 1030 and 1090, the process entry gets (0, 30), (30,
// 60) and (90, 10), with an event delivered before the second and the third. An event at 1100
// stays queued until the next block starts.
void FuzzHost::processBlock(AudioSlot &slot, int32_t frames) {
    FUZZ_CHECK(frames >= 1 && frames <= kMaxBlock, "a block the buffers hold");
    slot.buffer_clock = slot.clock;
    fillBuffers(slot);
    int32_t done = 0;
    while (done < frames) {
        deliverDue(slot);
        uint32_t stretch = static_cast<uint32_t>(frames - done);
        for (const SEEvent &e : slot.events) {
            // The subtraction is unsigned, so it relies on no event being behind the clock: a past
            // one would give a huge distance and never become due. One left at the current clock
            // would give 0 and the loop would not advance.
            stretch = std::min(stretch, e.time_stamp - slot.clock);
        }
        FUZZ_CHECK(stretch > 0, "no event is left at the current clock");
        if (!slot.has_callback) {
            slot.process = slot.record->process_function; // no host to tell: it reads the record
        }
        FUZZ_CHECK(slot.record->process_function == slot.process,
                   "a changed process function is announced with AM_PROCESS_FUNCTION_CHANGED");
        {
            CallScope scope(*this, slot.record);
            slot.process(slot.record->instance, done, static_cast<int32_t>(stretch));
        }
        m_checks.afterProcess(*this, slot, done, static_cast<int32_t>(stretch));
        // Advanced after the check, which therefore sees the clock of the stretch's first frame.
        slot.clock += stretch;
        done += static_cast<int32_t>(stretch);
    }
}

void FuzzHost::deliverHostEvent(AudioSlot &slot, SEEvent event) {
    FUZZ_CHECK(event.event_type != EVT_RUN_FUNCTION, "only the module makes EVT_RUN_FUNCTION events");
    if (!slot.has_callback) {
        return; // its clock reads 0 to it: only a host that it can ask delivers events
    }
    // Replaces whatever time stamp the caller set, which satisfies the equality that deliver
    // demands.
    event.time_stamp = slot.clock;
    deliver(slot, event);
}

void FuzzHost::queueHostEvent(AudioSlot &slot, SEEvent event) {
    FUZZ_CHECK(event.event_type != EVT_RUN_FUNCTION, "only the module makes EVT_RUN_FUNCTION events");
    FUZZ_CHECK(event.time_stamp >= slot.clock, "a host event is not in the past");
    // When the queue already holds kMostEvents the event is silently dropped; the rules above are
    // checked even then.
    if (slot.has_callback && slot.events.size() < kMostEvents) {
        slot.events.push_back(event);
    }
}

void FuzzHost::hostEvent(AudioSlot &slot, bool later) {
    SEEvent event{};
    static constexpr int32_t kTypes[] = {EVT_PIN_STATUS, 2, 6, 1, 3};
    const uint8_t pick = m_in.byte();
    // Each of the five types gets 50 of the 256 byte values (7 gives 7 % 5 = 2, so type 6); the
    // last six values draw any type at all.
    event.event_type = pick < 250 ? kTypes[pick % 5] : m_in.i32();
    // A freely drawn type can hit EVT_RUN_FUNCTION, which would end the process in the delivery
    // functions, so it is turned into a harmless type 2, as is a status for an instance that has
    // no pins to receive it.
    if (event.event_type == EVT_RUN_FUNCTION ||
        (event.event_type == EVT_PIN_STATUS && !(slot.opened && slot.pin_count > 0))) {
        event.event_type = 2;
    }
    event.int_value = m_in.flag() ? m_in.i32() : static_cast<int32_t>(m_in.byte() % 4);
    event.int_value2 = m_in.i32();
    // Pins past either end too: the library ignores a status for a pin it does not have.
    event.ptr_value = m_in.flag() ? static_cast<intptr_t>(m_in.i32()) : static_cast<intptr_t>(m_in.byte() % 10) - 1;
    if (later) {
        // 0 to 511 samples ahead, so an event may fall in the next block or the ones after it; an
        // offset of 0 is delivered before the next block's first frame.
        event.time_stamp = slot.clock + m_in.below(2 * kMaxBlock);
        queueHostEvent(slot, event);
    } else {
        deliverHostEvent(slot, event);
    }
}

void FuzzHost::closeAll() {
    for (GuiSlot &slot : m_gui) {
        if (slot.record != nullptr) {
            guiDispatch(slot, GDM_CLOSE, 0, 0, nullptr, 0);
        }
    }
    for (AudioSlot &slot : m_audio) {
        if (slot.record != nullptr) {
            audioDispatch(slot, DM_CLOSE, 0, 0, nullptr, 0);
        }
    }
}

// Null means either an index outside the list or a pin whose buffer has not been asked for.
const float *FuzzHost::pinBuffer(const AudioSlot &slot, int32_t pin) const {
    if (pin < 0 || static_cast<std::size_t>(pin) >= slot.buffers.size()) {
        return nullptr;
    }
    return slot.buffers[static_cast<std::size_t>(pin)].get();
}

void FuzzHost::processSome() {
    if (AudioSlot *slot = pickAudio()) {
        processBlock(*slot, 1 + static_cast<int32_t>(m_in.below(kMaxBlock)));
    }
}

void FuzzHost::eventSome(bool later) {
    if (AudioSlot *slot = pickAudio()) {
        hostEvent(*slot, later);
    }
}

void FuzzHost::closeSomeAudio() {
    if (AudioSlot *slot = pickAudio()) {
        audioDispatch(*slot, DM_CLOSE, 0, 0, nullptr, 0);
    }
}

void FuzzHost::closeSomeGui() {
    if (GuiSlot *slot = pickGui()) {
        guiDispatch(*slot, GDM_CLOSE, 0, 0, nullptr, 0);
    }
}

void FuzzHost::noticeSome(int32_t pins, uint8_t wild) {
    if (GuiSlot *slot = pickGui()) {
        const uint8_t pick = m_in.byte();
        // With 6 pins and `wild` at 240, a byte of 20 gives pin 2, while 245 draws a whole word as
        // the index. `pins` must not be 0.
        const int32_t pin = pick < wild ? pick % pins : m_in.i32();
        guiDispatch(*slot, GDM_PIN_VALUE_CHANGED, pin, 0, nullptr, 0);
    }
}

void FuzzHost::setSomePin(int32_t pins) {
    if (GuiSlot *slot = pickGui()) {
        // `pins` must not exceed the count given to attachGui. Only the host's value changes here:
        // no notice is queued, so the module is not told by this step.
        GuiPinValue &pin = slot->pins[m_in.below(static_cast<uint32_t>(pins))];
        if (m_in.flag()) {
            pin.text = m_in.bytes(64);
        } else {
            pin.bits = m_in.floatBits();
        }
    }
}

SEPinProperties FuzzHost::hostPropertiesRecord() {
    SEPinProperties properties;
    uint32_t words[sizeof properties / 4];
    for (uint32_t &word : words) {
        word = m_in.u32();
    }
    // Copies raw words over the record, so any pointer in it holds arbitrary bits and must not be
    // followed before the module has written it.
    std::memcpy(&properties, words, sizeof properties);
    properties.flags &= ~IO_PATCH_STORE;
    return properties;
}

} // namespace fuzzing
