#include "SEModule_base.h"

#include "se_constinit.h"
#include "se_contract.h"

#include <cstring>
#include <new>

namespace {

constexpr const char *kSource = "sdk/se_sdk2/SEModule_base";
constexpr unsigned kLinePatchStore = 80;
constexpr unsigned kLineOpcode7 = 99;
constexpr unsigned kLineOpcode10 = 119;
constexpr unsigned kLineGetPin = 150;
constexpr unsigned kLineGetPinIndex = 151;
constexpr unsigned kLineHandleEvent = 276;
constexpr unsigned kLineAddEvent = 340;

// One record for the whole library, as the host expects: every opcode 13 rewrites it. Zero in the
// image as mapped: nothing runs at load.
SE_CONSTINIT SEProcessMemberInfo g_process_member_info{};
static_assert(std::is_trivially_default_constructible<SEProcessMemberInfo>::value,
              "SEProcessMemberInfo is zero-filled without code");

bool IsAudioSide(const SEPinProperties &p) {
    return (p.flags & IO_UI_COMMUNICATION) == 0 || (p.flags & IO_UI_ALSO_AUDIO) != 0;
}

bool SameMember(const SEProcessMember &a, const SEProcessMember &b) {
    if (a.function == nullptr && b.function == nullptr) {
        return true;
    }
    return a.function == b.function && a.adjustment == b.adjustment;
}

} // namespace

intptr_t SE_CALL SEModule_base::NoHost(void *, int32_t, int32_t, int32_t, void *, float) noexcept { return 0; }

SEModule_base::SEModule_base(SEHostCallback callback, int32_t host_handle)
    : seaudioMaster(callback), m_sample_rate(44100.0f), m_block_size(1024), m_pins(nullptr), m_pin_count(0),
      m_pins_lost(false), m_process_function(ProcessMember<&SEModule_base::ProcessNothing>()),
      m_call_host(callback != nullptr ? reinterpret_cast<SEHostCallbackNoThrow>(callback) : &SEModule_base::NoHost) {
    std::memset(&m_record, 0, sizeof m_record);
    m_record.magic = SE_MODULE_RECORD_MAGIC;
    m_record.version = 1;
    m_record.host_handle = host_handle;
    m_record.instance = this;
    m_record.dispatcher = &SEModule_base::dispatcher;
    m_record.process_function = m_process_function.function;
    m_record.event_function = &SEModule_base::event_function;
}

SEModule_base::~SEModule_base() { DestroyPins(); }

void SEModule_base::DestroyPins() {
    // delete[] destroys the elements from the last to the first.
    delete[] m_pins;
    m_pins = nullptr;
    m_pin_count = 0;
}

intptr_t SE_CALL SEModule_base::dispatcher(SEModuleRecord *record, int32_t opcode, int32_t index, int32_t value,
                                           void *ptr, float option) noexcept {
    try {
        return From<SEModule_base>(record->instance)
            .Dispatch(opcode, index, value, ptr, se::FloatOf(se::BitsOf(option)));
    } catch (...) {
        // No exception reaches the host: an opcode whose operation threw answers 0.
        return 0;
    }
}

void SE_CALL SEModule_base::event_function(void *instance, SEEvent *e) noexcept {
    try {
        From<SEModule_base>(instance).HandleEvent(e);
    } catch (...) {
        // No exception reaches the host; the event is dropped.
    }
}

void SEModule_base::OnPinStatusChanged(SEPin *) {}

void SEModule_base::HandleEvent(SEEvent *e) {
    se::Contract(e->time_stamp == SampleClock(), "e->time_stamp == SampleClock()", kSource, kLineHandleEvent);
    switch (e->event_type) {
    case EVT_PIN_STATUS: {
        // The pin index comes from the host. With no pins at all GetPin's own check fails; an index
        // outside the array or a pin that was never set up is ignored, so a stray status can
        // neither read past the array nor reach an instance through an empty pin. The host's
        // statuses for pins whose array the heap could not hold find no pin and are dropped: the
        // host sent them rightly, and the instance goes on without pins.
        if (m_pins_lost) {
            return;
        }
        if (m_pins != nullptr && (e->ptr_value < 0 || e->ptr_value >= m_pin_count)) {
            return;
        }
        SEPin *pin = GetPin(static_cast<int32_t>(e->ptr_value));
        if (pin->GetModule() != nullptr) {
            pin->ApplyStatus(e->int_value);
        }
        break;
    }
    case 2: OnEventType2(e->time_stamp, e->int_value, static_cast<int16_t>(e->int_value2 & 0xFFFF)); break;
    case EVT_RUN_FUNCTION: {
        // The word is one that ScheduleFunction made and the host handed back unchanged.
        const auto operation = reinterpret_cast<SEScheduledFunction>(e->ptr_value);
        if (operation != nullptr) {
            operation(this);
        }
        break;
    }
    default: // 6 and every other type
        break;
    }
}

intptr_t SEModule_base::Dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr, float option) {
    switch (static_cast<uint32_t>(opcode)) {
    case DM_OPEN: Open(); return 0;
    case DM_CLOSE:
        Close();
        delete this;
        return 1;
    case DM_SET_SAMPLE_RATE: SetSampleRate(se::FloatOf(se::BitsOf(option))); return 0;
    case DM_SET_BLOCK_SIZE: SetBlockSize(value); return 0;
    case DM_GET_PIN_PROPERTIES: {
        auto *properties = static_cast<SEPinProperties *>(ptr);
        const bool described = GetPinProperties(index, properties);
        se::Contract((properties->flags & IO_PATCH_STORE) == 0 || (properties->flags & IO_PRIVATE) != 0 ||
                         properties->direction == DR_OUT || (properties->flags & IO_UI_COMMUNICATION) != 0,
                     "(((SEPinProperties*)ptr)->flags & IO_PATCH_STORE) == 0 || "
                     "(((SEPinProperties*)ptr)->flags & IO_PRIVATE) != 0 || "
                     "((SEPinProperties*)ptr)->direction == DR_OUT || "
                     "( ( (SEPinProperties*)ptr)->flags & IO_UI_COMMUNICATION) != 0",
                     kSource, kLinePatchStore);
        return described ? 1 : 0;
    }
    case 7: se::ContractFailed("false", kSource, kLineOpcode7);
    case 8:
        OnHostCode8();
        if (index > 0) {
            OnHostCode8Index(index);
        }
        return 0;
    case 10: se::ContractFailed("false", kSource, kLineOpcode10);
    case 12: OnHostCode12(value, index, ptr); return 0;
    case 13:
        g_process_member_info.word0 = 1;
        g_process_member_info.word1 = 8;
        g_process_member_info.member = &m_process_function;
        g_process_member_info.word3 = 1002;
        return reinterpret_cast<intptr_t>(&g_process_member_info);
    default: // 4, 5, 9, 11 and everything above 13
        return 0;
    }
}

void SEModule_base::Open() {
    // A second DM_OPEN is outside the protocol; it sets the pins up afresh rather than leak them.
    DestroyPins();

    const int32_t n = static_cast<int32_t>(CallHost(AM_PIN_COUNT));
    if (n > 0) {
        // A count the heap cannot hold leaves the instance without pins instead of taking the host
        // down; the scan below then sets up nothing.
        m_pins = new (std::nothrow) SEPin[static_cast<size_t>(n)];
        m_pin_count = m_pins != nullptr ? n : 0;
    }
    m_pins_lost = n > 0 && m_pins == nullptr;
    const int32_t count = m_pin_count;

    SEPinProperties properties;
    int32_t i = 0;
    int32_t j = 0;
    while (QueryPinProperties(i, &properties)) {
        if (!(j < count)) {
            break;
        }
        if (IsAudioSide(properties)) {
            m_pins[j].Init(this, j, properties.datatype, properties.value_address);
            ++j;
        }
        ++i;
    }

    // The description before the one that ended the scan decides on the fill-up; after a scan
    // that ended at 0 this asks for -1, which a conforming module answers false.
    QueryPinProperties(i - 1, &properties);
    if (IsAudioSide(properties) && (properties.flags & IO_REPEAT_LAST) != 0) {
        for (; j < count; ++j) {
            m_pins[j].Init(this, j, properties.datatype, nullptr);
        }
    }
}

void SEModule_base::Close() {}
void SEModule_base::ReservedHook() {}
// The host's four bytes are stored, whatever float they make (se_float_bits.h).
void SEModule_base::SetSampleRate(float rate) {
    const uint32_t bits = se::BitsOf(rate);
    std::memcpy(&m_sample_rate, &bits, sizeof bits);
}
void SEModule_base::SetBlockSize(int32_t size) { m_block_size = size; }
float SEModule_base::SampleRate() { return m_sample_rate; }
int32_t SEModule_base::BlockSize() { return m_block_size; }
bool SEModule_base::GetPinProperties(int32_t, SEPinProperties *) { return false; }
int32_t SEModule_base::ReservedQueryA() { return 0; }
int32_t SEModule_base::ReservedQueryB() { return 0; }
void SEModule_base::OnHostCode8() {}
void SEModule_base::OnHostCode8Index(int32_t) {}
void SEModule_base::OnEventType2(uint32_t, int32_t, int16_t) {}
void SEModule_base::OnHostCode12(int32_t, int32_t, void *) {}
void SEModule_base::ProcessNothing(int32_t, int32_t) noexcept {}

uint32_t SEModule_base::SampleClock() { return static_cast<uint32_t>(CallHost(AM_SAMPLE_CLOCK)); }

SEPin *SEModule_base::GetPin(int32_t index) {
    se::Contract(m_pins != nullptr, "m_pins != 0", kSource, kLineGetPin);
    se::Contract(index >= 0 && index < m_pin_count, "p_index >= 0 && p_index < m_pin_count", kSource, kLineGetPinIndex);
    return &m_pins[index];
}

bool SEModule_base::QueryPinProperties(int32_t index, SEPinProperties *properties) {
    std::memset(properties, 0, sizeof *properties);
    return GetPinProperties(index, properties);
}

intptr_t SEModule_base::AddEvent(uint32_t time_stamp, int32_t event_type, int32_t int_value, int32_t int_value2,
                                 intptr_t ptr_value) {
    se::Contract(time_stamp >= SampleClock(), "p_time_stamp >= SampleClock()", kSource, kLineAddEvent);
    SEEvent event{};
    event.time_stamp = time_stamp;
    event.event_type = event_type;
    event.int_value = int_value;
    event.int_value2 = int_value2;
    event.ptr_value = ptr_value;
    event.reserved = 0;
    return CallHost(AM_ADD_EVENT, 0, 0, &event);
}

intptr_t SEModule_base::ScheduleFunction(uint32_t time_stamp, SEScheduledFunction operation) {
    return AddEvent(time_stamp, EVT_RUN_FUNCTION, 0, 0, reinterpret_cast<intptr_t>(operation));
}

void SEModule_base::SetProcessFunction(SEProcessMember member) {
    if (SameMember(member, m_process_function)) {
        return;
    }
    m_process_function = member;
    m_record.process_function = member.function;
    CallHost(AM_PROCESS_FUNCTION_CHANGED);
}
