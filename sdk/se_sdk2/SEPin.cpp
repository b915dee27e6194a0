/*
 * Turns operations on one pin into host calls made through its module, each carrying the pin's
 * index. Init must come first: it stores the module pointer the other operations go through, and
 * picks the value location that CurrentSample later reads. An operation on an empty pin ends in a
 * failed contract check.
 */
#include "SEPin.h"

#include "SEModule_base.h"
#include "se_contract.h"

namespace {
constexpr const char *kSource = "sdk/se_sdk2/SEPin";
constexpr unsigned kLineSetUp = 60;
constexpr unsigned kLineSendAt = 77;
constexpr unsigned kLineCurrentSample = 125;
} // namespace

SEPin::~SEPin() = default;

void SEPin::RequireSetUp() const { se::Contract(m_module != nullptr, "m_module != 0", kSource, kLineSetUp); }

void SEPin::Init(SEModule_base *module, int32_t index, int32_t datatype, void *value_address) {
    m_module = module;
    m_index = index;
    m_datatype = datatype;
    m_value = value_address;
    m_status = 0;

    if (value_address != nullptr) {
        m_storage = Storage{};
        return;
    }
    switch (static_cast<uint32_t>(datatype)) {
    case DT_INT16:
        m_storage.int16 = 0;
        m_value = &m_storage;
        break;
    case DT_INT8:
        m_storage.int8 = 0;
        m_value = &m_storage;
        break;
    case DT_FSAMPLE:
        // The storage holds the buffer's address, not a sample, so m_value ends up two steps away
        // from the floats.
        m_storage.buffer = reinterpret_cast<float *>(m_module->CallHost(AM_PIN_BUFFER, m_index));
        m_value = &m_storage;
        break;
    case DT_FLOAT:
        m_storage.float32 = 0.0f;
        m_value = &m_storage;
        break;
    case DT_INT32:
        m_storage.int32 = 0;
        m_value = &m_storage;
        break;
    default: // DT_TEXT and the unnamed types have no value location
        break;
    }
}

void SEPin::ApplyStatus(int32_t status) {
    RequireSetUp();
    // Stored before the callback so that OnPinStatusChanged can read it; the reset must stay after
    // that call.
    m_status = status;
    m_module->OnPinStatusChanged(this);
    if (status == 1) {
        m_status = 0;
    }
}

intptr_t SEPin::Send(intptr_t first, int32_t second) {
    RequireSetUp();
    return m_module->CallHost(0, m_index, second, reinterpret_cast<void *>(first));
}

intptr_t SEPin::SendAt(uint32_t sampleclock, int32_t value) {
    RequireSetUp();
    se::Contract(sampleclock >= m_module->SampleClock(), "sampleclock >= m_module->SampleClock()", kSource,
                 kLineSendAt);
    return m_module->CallHost(4, m_index, value, reinterpret_cast<void *>(static_cast<uintptr_t>(sampleclock)));
}

bool SEPin::Query() {
    RequireSetUp();
    return m_module->CallHost(1, m_index) != 0;
}

float SEPin::CurrentSample() {
    // Also stops an empty pin, whose data type is -1, before m_module is used.
    se::Contract(m_datatype == DT_FSAMPLE, "m_datatype == DT_FSAMPLE", kSource, kLineCurrentSample);
    const uint32_t buffer_clock = static_cast<uint32_t>(m_module->CallHost(AM_BUFFER_CLOCK, m_index));
    const uint32_t clock = m_module->SampleClock();
    const float *buffer = *static_cast<float *const *>(m_value);
    // Unsigned subtraction keeps the position right across a clock wrap: buffer clock 0xFFFFFFF0
    // and clock 0x10 give 32.
    return buffer[static_cast<uint32_t>(clock - buffer_clock)];
}
