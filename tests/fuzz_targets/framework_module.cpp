/*
 * A module and a user-interface object that record in notes what the framework hands them and call
 * back into it from inside those entries. On the audio side a table supplies the pin descriptions,
 * act turns a number from the host into one operation, and process functions and scheduled members
 * replace or reschedule one another, so control keeps moving between them. Notes are pushed before
 * the operation they announce wherever that operation may throw, so the record survives the
 * exception. Closing and destruction go to a log owned outside the objects, which must outlive
 * them because the destructors still write to it.
 */
#include "framework_module.h"

#include "fuzz_check.h"
#include "fuzz_input.h"

#include <stdexcept>

namespace fuzzing {

namespace {

// Names a value location without an address: the table is constexpr and shared by all instances,
// while the real addresses are members of one instance and are filled in by the constructor.
enum ValueAt { kNone, kInt16, kInt8, kInt32, kType7, kFloat, kOwnSamples };

struct Row {
    int32_t datatype;
    int32_t direction;
    int32_t flags;
    const char *name;
    ValueAt value_at;
};

// Every data type, with and without a value address; the patch-store condition kept by each of
// its three ways out (private, output, user-interface pin).
constexpr Row kRows[FrameworkModule::kDescriptions] = {
    {DT_INT16, DR_IN, 0, "int16 at module", kInt16},
    {DT_TEXT, DR_IN, IO_PATCH_STORE | IO_PRIVATE, "text", kNone},
    {2, DR_OUT, IO_PATCH_STORE, "type 2 out", kNone},
    {3, DR_IN, IO_UI_COMMUNICATION | IO_PATCH_STORE, "user interface only", kNone},
    {DT_INT8, DR_IN, 0, "int8", kNone},
    {DT_FSAMPLE, DR_IN, 0, "samples in", kNone},
    {DT_FSAMPLE, DR_OUT, 0, "samples at module", kOwnSamples},
    {DT_FLOAT, DR_IN, IO_UI_COMMUNICATION | IO_UI_ALSO_AUDIO, "float, both sides", kNone},
    {7, DR_IN, 0, "type 7 at module", kType7},
    {DT_INT32, DR_OUT, 0, "int32", kNone},
    {DT_FLOAT, DR_IN, 0, "float at module", kFloat},
    {DT_FSAMPLE, DR_OUT, 0, "samples out", kNone},
    {DT_INT32, DR_IN, 0, "int32 at module", kInt32},
    {DT_INT8, DR_IN, 0, "int8 at module", kInt8},
};

// Rotates the running mix left by five bits before folding in the sample's bit pattern, so the
// order of samples matters and no bit of the old mix is shifted out. For example, a mix of
// 0x80000000 with the sample 0.0f gives 0x10.
uint32_t mixBits(uint32_t mix, float value) { return (mix << 5 | mix >> 27) ^ bitsOfFloat(value); }

} // namespace

// Fills the whole table whatever described says; GetPinProperties applies that limit later. The
// log pointer is kept and dereferenced without a test, so it must not be null.
FrameworkModule::FrameworkModule(SEHostCallback callback, int32_t handle, int32_t described, bool repeat_last,
                                 EndLog *log)
    : SEModule_base(callback, handle), m_described(described), m_log(log) {
    for (int32_t i = 0; i < kDescriptions; ++i) {
        const Row &row = kRows[i];
        SEPinProperties &d = m_descriptions[i];
        d = SEPinProperties{};
        d.datatype = row.datatype;
        d.direction = row.direction;
        d.flags = row.flags;
        d.name = row.name;
        switch (row.value_at) {
        case kNone: break;
        case kInt16: d.value_address = &m_int16; break;
        case kInt8: d.value_address = &m_int8; break;
        case kInt32: d.value_address = &m_int32; break;
        case kType7: d.value_address = &m_type7; break;
        case kFloat: d.value_address = &m_float; break;
        // A sample pin's value location holds a pointer to the buffer, not the samples, so this is
        // the address of the pointer member. ProcessA follows the same two steps when it reads.
        case kOwnSamples: d.value_address = &m_own_samples_address; break;
        }
    }
    // The flag goes on the last description the host can see, not the last table row: with
    // described at 3 it lands on entry 2. With none described there is no entry to mark, and the
    // index would be -1.
    if (repeat_last && described > 0) {
        m_descriptions[described - 1].flags |= IO_REPEAT_LAST;
    }
}

// Written to the log and not to notes, since notes are destroyed with the object.
FrameworkModule::~FrameworkModule() { m_log->push_back("audio destructor"); }

void FrameworkModule::OnPinStatusChanged(SEPin *pin) {
    Note note{Note::Status};
    note.a = pin->GetIndex();
    note.b = pin->GetStatus();
    notes.push_back(note);
}

// Must name the same member that Open installs.
SEProcessFunction FrameworkModule::openProcess() { return ProcessMember<&FrameworkModule::ProcessA>().function; }

void FrameworkModule::Open() {
    SetProcessFunction(ProcessMember<&FrameworkModule::ProcessA>());
    SEModule_base::Open();
}

void FrameworkModule::Close() { m_log->push_back("audio close"); }

// Assigns five fields one by one, so anything else in the host's record stays as it came. An index
// outside the described range returns false with the record untouched.
bool FrameworkModule::GetPinProperties(int32_t index, SEPinProperties *properties) {
    if (index < 0 || index >= m_described) {
        return false;
    }
    const SEPinProperties &d = m_descriptions[index];
    properties->value_address = d.value_address;
    properties->direction = d.direction;
    properties->datatype = d.datatype;
    properties->name = d.name;
    properties->flags = d.flags;
    return true;
}

void FrameworkModule::OnHostCode8() { notes.push_back(Note{Note::Code8}); }

void FrameworkModule::OnHostCode8Index(int32_t index) {
    Note note{Note::Code8Index};
    note.a = index;
    notes.push_back(note);
    // Kept until ProcessC next runs, which performs it with the block length as argument.
    m_next_action = index % kActions;
}

void FrameworkModule::OnEventType2(uint32_t time_stamp, int32_t value, int16_t short_value) {
    Note note{Note::Event2};
    note.a = static_cast<int32_t>(time_stamp);
    note.b = value;
    note.c = short_value;
    notes.push_back(note);
}

// The note comes first because act may throw. The unsigned cast keeps the action number from going
// negative: an index of -1 is reduced as 4294967295.
void FrameworkModule::OnHostCode12(int32_t value, int32_t index, void *ptr) {
    Note note{Note::Code12};
    note.a = value;
    note.b = index;
    note.word = reinterpret_cast<intptr_t>(ptr);
    notes.push_back(note);
    act(static_cast<int32_t>(static_cast<uint32_t>(index) % kActions), value);
}

// Decodes the argument as unsigned, so shifts and remainders are well defined for negative numbers
// too. A number without a case does nothing.
void FrameworkModule::act(int32_t action, int32_t argument) {
    const auto bits = static_cast<uint32_t>(argument);
    switch (action) {
    case kSchedule: {
        const SEScheduledFunction kMembers[] = {
            ScheduledMember<&FrameworkModule::Tick>(), ScheduledMember<&FrameworkModule::ScheduledSwap>(),
            ScheduledMember<&FrameworkModule::ScheduledSends>(), ScheduledMember<&FrameworkModule::Ping>(),
            ScheduledMember<&FrameworkModule::ScheduledThrow>()};
        // The low nine bits are the delay in samples, 0 to 511, and the bits above choose the
        // member. An argument of 1034 is 2 * 512 + 10, so ScheduledSends is due 10 samples from
        // the clock.
        ScheduleFunction(SampleClock() + (bits & 511), kMembers[(bits >> 9) % 5]);
        break;
    }
    case kSwap: swapTo(static_cast<int32_t>(bits & 3)); break;
    case kSends: sends(argument); break;
    case kAddEvent: {
        static constexpr int32_t kTypes[] = {EVT_PIN_STATUS, 2, 6, 1};
        // Type, delay and pin are cut from overlapping bits of one argument. With four pins, 80
        // gives type entry 0, a delay of 20 and pin 5 % 6 - 1 = 4, one past the last.
        int32_t type = kTypes[bits & 3];
        intptr_t pin = 0;
        if (PinCount() > 0) {
            // One past either end as well: the library ignores those.
            pin = static_cast<intptr_t>((bits >> 4) % static_cast<uint32_t>(PinCount() + 2)) - 1;
        } else if (type == EVT_PIN_STATUS) {
            type = 2; // without pins a status has nowhere to go: the library's contract
        }
        AddEvent(SampleClock() + ((bits >> 2) & 255), type, argument, argument >> 8, pin);
        break;
    }
    case kThrow: notes.push_back(Note{Note::Threw}); throw std::runtime_error("module code throws");
    case kValues: touchValues(); break;
    // Installs the function that is already current, to exercise a swap that changes nothing.
    case kSameSwap: SetProcessFunction(GetProcessFunction()); break;
    default: break;
    }
}

// Pins are visited in ascending order with Send, Query and SendAt in that sequence, which is what
// a checker walking the recorded callbacks relies on. The argument also sets the SendAt delay
// through its low six bits: 96 gives 32 samples.
void FrameworkModule::sends(int32_t argument) {
    Note note{Note::Sends};
    note.a = argument;
    notes.push_back(note);
    for (int32_t j = 0; j < PinCount(); ++j) {
        SEPin *pin = GetPin(j);
        if (pin->GetModule() == nullptr) {
            continue; // an empty pin has no operations
        }
        pin->Send(static_cast<intptr_t>(argument), j);
        pin->Query();
        pin->SendAt(SampleClock() + (static_cast<uint32_t>(argument) & 63), j);
    }
}

// Numbers 0 to 2 select A, B and C, and anything else the function that does nothing. Callers that
// mask with 3 therefore reach all four.
void FrameworkModule::swapTo(int32_t which) {
    switch (which) {
    case 0: SetProcessFunction(ProcessMember<&FrameworkModule::ProcessA>()); break;
    case 1: SetProcessFunction(ProcessMember<&FrameworkModule::ProcessB>()); break;
    case 2: SetProcessFunction(ProcessMember<&FrameworkModule::ProcessC>()); break;
    default: SetProcessFunction(ProcessMember<&FrameworkModule::ProcessNothing>()); break;
    }
}

// Every value location through its type, as a module reads and writes its pins.
void FrameworkModule::touchValues() {
    for (int32_t j = 0; j < PinCount(); ++j) {
        SEPin *pin = GetPin(j);
        void *value = pin->GetValuePtr();
        if (pin->GetModule() == nullptr || value == nullptr) {
            continue;
        }
        switch (pin->GetDatatype()) {
        // The narrow types are computed as int and cast back, so the addition itself cannot
        // overflow.
        case DT_INT16: *static_cast<int16_t *>(value) = static_cast<int16_t>(*static_cast<int16_t *>(value) + 1); break;
        case DT_INT8: *static_cast<int8_t *>(value) = static_cast<int8_t>(*static_cast<int8_t *>(value) - 1); break;
        // Halving and adding one pulls finite values towards 2, so repeated calls do not run off
        // to infinity: 0 becomes 1, then 1.5, then 1.75.
        case DT_FLOAT: *static_cast<float *>(value) = *static_cast<float *>(value) * 0.5f + 1.0f; break;
        // Sample pins are only read here; their value location holds a buffer pointer, which must
        // not be overwritten as a number.
        case DT_FSAMPLE: m_mix = mixBits(m_mix, pin->CurrentSample()); break;
        // The arithmetic is unsigned because signed overflow would be undefined: 5 becomes 16, and
        // large values wrap.
        case DT_INT32:
        case 7:
            *static_cast<int32_t *>(value) =
                static_cast<int32_t>(static_cast<uint32_t>(*static_cast<int32_t *>(value)) * 3u + 1u);
            break;
        default: break;
        }
    }
}

// Writes its own buffer before reading any, so a pin that points at it sees this block's samples.
// The host must keep offset plus frames within the length of that buffer.
void FrameworkModule::ProcessA(int32_t buffer_offset, int32_t sample_frames) {
    FUZZ_CHECK(GetProcessFunction().function == ProcessMember<&FrameworkModule::ProcessA>().function,
               "the host calls the process function installed last");
    Note note{Note::Process};
    note.a = 0;
    note.b = buffer_offset;
    note.c = sample_frames;
    notes.push_back(note);
    // The module's own buffer is written, every buffer read over the block, and each pin's sample
    // at the clock taken last, for the target to compare with what the buffers hold.
    for (int32_t k = 0; k < sample_frames; ++k) {
        // A ramp that restarts with each call: at offset 8, frame 4 goes to element 12 as 1.0.
        m_own_samples[buffer_offset + k] = static_cast<float>(k) * 0.25f;
    }
    // Resized on each call to one entry per pin; -1 remains for pins that are empty or carry no
    // samples.
    samples_read.assign(static_cast<std::size_t>(PinCount()), -1);
    for (int32_t j = 0; j < PinCount(); ++j) {
        SEPin *pin = GetPin(j);
        if (pin->GetModule() == nullptr || pin->GetDatatype() != DT_FSAMPLE) {
            continue;
        }
        // The buffer pointer is fetched again on each call and not cached, so a changed pointer in
        // the value location is followed.
        const float *buffer = *static_cast<float *const *>(pin->GetValuePtr());
        for (int32_t k = 0; k < sample_frames; ++k) {
            m_mix = mixBits(m_mix, buffer[buffer_offset + k]);
        }
        samples_read[static_cast<std::size_t>(j)] = bitsOfFloat(pin->CurrentSample());
    }
}

// The check has to come before anything that may swap, since it compares the installed function
// with the one now running.
void FrameworkModule::ProcessB(int32_t buffer_offset, int32_t sample_frames) {
    FUZZ_CHECK(GetProcessFunction().function == ProcessMember<&FrameworkModule::ProcessB>().function,
               "the host calls the process function installed last");
    Note note{Note::Process};
    note.a = 1;
    note.b = buffer_offset;
    note.c = sample_frames;
    notes.push_back(note);
    sends(buffer_offset + sample_frames);
    // Every third block it hands over to C, from inside the process call.
    if (++m_b_blocks % 3 == 0) {
        // The counter is raised before the test, so blocks 3, 6 and 9 run by B hand over.
        swapTo(2);
    }
}

void FrameworkModule::ProcessC(int32_t buffer_offset, int32_t sample_frames) {
    FUZZ_CHECK(GetProcessFunction().function == ProcessMember<&FrameworkModule::ProcessC>().function,
               "the host calls the process function installed last");
    Note note{Note::Process};
    note.a = 2;
    note.b = buffer_offset;
    note.c = sample_frames;
    notes.push_back(note);
    // The order decides the outcome: a swap made by the action is overridden by the return to A
    // below, while an action that throws skips that return.
    act(m_next_action, sample_frames);
    swapTo(0);
}

// Stores the scheduled word itself, so a call can be matched with the word that was given to
// ScheduleFunction.
void FrameworkModule::noteScheduled(SEScheduledFunction word) {
    Note note{Note::Scheduled};
    note.word = reinterpret_cast<intptr_t>(word);
    notes.push_back(note);
}

// The count is tested before the decrement and used after it, which bounds the chain. With 3 left,
// the next calls are due after 34, 17 and 0 samples, and the fourth call schedules nothing.
void FrameworkModule::Tick() {
    noteScheduled(ScheduledMember<&FrameworkModule::Tick>());
    if (m_ticks_left-- > 0) {
        ScheduleFunction(SampleClock() + static_cast<uint32_t>(m_ticks_left % 3) * 17u,
                         ScheduledMember<&FrameworkModule::Tick>());
    }
}

void FrameworkModule::ScheduledSwap() {
    noteScheduled(ScheduledMember<&FrameworkModule::ScheduledSwap>());
    // The choice follows the samples mixed so far: a mix ending in binary 10 gives 3, the function
    // that does nothing.
    swapTo(static_cast<int32_t>((m_mix + 1) & 3));
}

void FrameworkModule::ScheduledSends() {
    noteScheduled(ScheduledMember<&FrameworkModule::ScheduledSends>());
    sends(7);
}

// Leaves two notes, the call and then the throw, both before control leaves by the exception.
void FrameworkModule::ScheduledThrow() {
    noteScheduled(ScheduledMember<&FrameworkModule::ScheduledThrow>());
    notes.push_back(Note{Note::Threw});
    throw std::runtime_error("a scheduled member throws");
}

// The word is formed from the base class member, and both versions of Ping note this same word.
// Which one ran shows only in the note's a field.
SEScheduledFunction FrameworkModule::pingWord() { return ScheduledMember<&FrameworkModule::Ping>(); }

void FrameworkModule::Ping() { noteScheduled(pingWord()); }

void DerivedFrameworkModule::Ping() {
    noteScheduled(pingWord());
    // Marks the override; back() is valid because noteScheduled has just added the note.
    notes.back().a = 1;
}

FrameworkGui::FrameworkGui(SEHostCallback callback, int32_t handle, EndLog *log)
    : SEGUI_base(callback, handle), m_log(log) {}

FrameworkGui::~FrameworkGui() { m_log->push_back("gui destructor"); }

void FrameworkGui::OnStart(bool flag) {
    Note note{Note::Start};
    note.a = flag ? 1 : 0;
    notes.push_back(note);
}

void FrameworkGui::Close() { m_log->push_back("gui close"); }

// One note layout for the simple opcodes, with zeros or null for what an opcode does not carry.
// The float is kept as bits, so it can be compared exactly even when it is a NaN.
void FrameworkGui::noteOpcode(int32_t opcode, int32_t index, int32_t value, void *ptr, float option) {
    Note note{Note::GuiOpcode};
    note.a = opcode;
    note.b = index;
    note.c = value;
    note.word = reinterpret_cast<intptr_t>(ptr);
    note.bits = bitsOfFloat(option);
    notes.push_back(note);
}

void FrameworkGui::OnHostOpcode2(int32_t index, void *ptr) { noteOpcode(2, index, 0, ptr, 0.0f); }
// For the opcodes with a point, x takes the index place and y the value place of the note.
void FrameworkGui::OnHostOpcode3(void *ptr, float option, SEPoint point) {
    noteOpcode(3, point.x, point.y, ptr, option);
}
void FrameworkGui::OnHostOpcode4(void *ptr, float option, SEPoint point) {
    noteOpcode(4, point.x, point.y, ptr, option);
}
void FrameworkGui::OnHostOpcode5(void *ptr, float option, SEPoint point) {
    noteOpcode(5, point.x, point.y, ptr, option);
}
void FrameworkGui::OnHostOpcode8(void *ptr) { noteOpcode(8, 0, 0, ptr, 0.0f); }
void FrameworkGui::OnHostOpcode9(void *ptr) { noteOpcode(9, 0, 0, ptr, 0.0f); }
// Flips before noting and returning, so the note holds the very answer given and successive calls
// alternate.
bool FrameworkGui::OnHostOpcode10() {
    m_answer10 = !m_answer10;
    Note note{Note::Answer10};
    note.a = m_answer10 ? 1 : 0;
    notes.push_back(note);
    return m_answer10;
}
void FrameworkGui::OnHostOpcode11(int32_t index) { noteOpcode(11, index, 0, nullptr, 0.0f); }
void FrameworkGui::OnHostOpcode12(int32_t index) { noteOpcode(12, index, 0, nullptr, 0.0f); }
void FrameworkGui::OnHostOpcode6(int32_t value, int32_t index, void *ptr) { noteOpcode(6, index, value, ptr, 0.0f); }

// The pin index selects a scenario, not just a value to read; the pins read or written may be
// others than the one that changed.
void FrameworkGui::OnPinValueChanged(SEGuiPin &pin) {
    switch (pin.GetIndex()) {
    case 0: {
        Note note{Note::Text};
        note.text = GetPin(0).GetText();
        note.a = static_cast<int32_t>(GetPin(0).GetTextLength());
        m_text = note.text;
        notes.push_back(note);
        break;
    }
    case 1: {
        Note note{Note::Values};
        note.bits = static_cast<uint32_t>(GetPin(1).GetInt());
        note.a = static_cast<int32_t>(bitsOfFloat(GetPin(1).GetFloat()));
        // Kept as raw bits for pin 3's notice, which writes the same float to pin 5 without
        // altering it.
        m_float_bits = static_cast<uint32_t>(note.a);
        notes.push_back(note);
        break;
    }
    case 2: {
        Note note{Note::Wide};
        note.wide = GetPin(2).GetWideText(); // a negative count throws: the dispatcher answers 0
        // Reached only if the read succeeded, so a throwing read leaves no note.
        notes.push_back(note);
        break;
    }
    case 3: {
        Note note{Note::Wrote};
        note.text = nextText();
        // Taken before the increment below, so the note holds the number actually written to pin
        // 5.
        note.a = m_counter;
        note.bits = m_float_bits;
        GetPin(4).SetText(note.text);
        GetPin(5).SetInt(m_counter);
        GetPin(5).SetFloat(floatFromBits(m_float_bits));
        ++m_counter;
        notes.push_back(note);
        break;
    }
    case 4: {
        Note note{Note::Unnamed};
        note.b = 77;
        SendOpcode8(4, note.b, m_scratch);
        SendOpcode18(m_scratch);
        SendOpcode19(m_scratch);
        note.a = TestOpcode20(m_scratch) ? 1 : 0;
        notes.push_back(note);
        break;
    }
    case 5: {
        // One accessor for the whole library, re-pointed by every GetPin; the handler's own
        // accessor is another object and keeps its pin.
        SEGuiPin &first = GetPin(1);
        // This call moves first to pin 3 as well, as both names refer to one object. Code that
        // needs two pins must finish with one before asking for the next.
        SEGuiPin &second = GetPin(3);
        FUZZ_CHECK(&first == &second && second.GetIndex() == 3 && second.GetOwner() == this,
                   "GetPin hands out the one shared accessor, pointed at the pin asked for");
        FUZZ_CHECK(pin.GetIndex() == 5 && pin.GetOwner() == this && &pin != &first,
                   "the notice's accessor keeps its pin while the handler uses GetPin");
        break;
    }
    default: break;
    }
}

} // namespace fuzzing
