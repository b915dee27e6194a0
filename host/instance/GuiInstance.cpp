#include "instance/GuiInstance.h"

#include "instance/CallbackOwner.h"
#include "instance/HandleRegistry.h"
#include "instance/HostFailures.h"
#include "platform/Utf16.h"
#include "trace/TraceFormat.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace modhost {

using Registry = HandleRegistry<GuiInstance>;

namespace {
// The callback codes that read or write a pin's value, naming it by index.
bool namesPin(int32_t opcode) {
    return opcode == GAM_SET_PIN_TEXT || opcode == GAM_GET_PIN_TEXT || opcode == GAM_GET_PIN_VALUE ||
           opcode == GAM_SET_PIN_VALUE || opcode == GAM_GET_PIN_WIDE_TEXT;
}

} // namespace

GuiInstance::GuiInstance(CallTrace &trace, std::string name)
    : m_trace(trace), m_name(std::move(name)), m_handle(Registry::add(this)) {}

GuiInstance::~GuiInstance() {
    if (alive()) {
        close();
    }
    Registry::remove(m_handle);
}

SEHostCallback GuiInstance::callback() { return &GuiInstance::Callback; }

SEGuiRecord *GuiInstance::make(ModuleLibrary &library, int32_t module) {
    const CallScope scope(this, CallScope::Kind::Making);
    return static_cast<SEGuiRecord *>(library.makeModule(module, SE_KIND_GUI, callback(), m_handle));
}

void GuiInstance::attach(SEGuiRecord *record) { m_record = record; }

void GuiInstance::setPins(const std::vector<PinDescription> &pins) {
    m_pins.clear();
    for (const PinDescription &d : pins) {
        HostPin p;
        p.description = d;
        m_pins.push_back(std::move(p));
    }
}

void GuiInstance::setPinsKeepingValues(const std::vector<PinDescription> &pins) {
    std::vector<HostPin> held;
    held.swap(m_pins);
    setPins(pins);
    for (std::size_t k = 0; k < m_pins.size() && k < held.size(); ++k) {
        if (held[k].description.datatype == m_pins[k].description.datatype) {
            m_pins[k].text = std::move(held[k].text);
            m_pins[k].bits = held[k].bits;
        }
    }
}

const HostPin *GuiInstance::pin(int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < m_pins.size() ? &m_pins[index] : nullptr;
}

HostPin *GuiInstance::mutablePin(int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < m_pins.size() ? &m_pins[index] : nullptr;
}

int32_t GuiInstance::findPin(const std::string &name) const {
    for (const HostPin &p : m_pins) {
        if (p.description.name == name) {
            return p.description.index;
        }
    }
    return -1;
}

CallRecord GuiInstance::call(CallKind kind, int32_t opcode, int32_t index, int32_t value, void *ptr,
                             float option) const {
    return makeCall(Side::Gui, kind, m_name, m_record, opcode, index, value, ptr, option);
}

intptr_t GuiInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr, float option) {
    if (!alive()) {
        m_faults.push_back("host error: dispatch " + std::to_string(opcode) + " to a closed instance");
        m_fault_rules.push_back("host");
        return 0;
    }
    SEGuiRecord *record = m_record;
    CallRecord r = call(CallKind::Dispatch, opcode, index, value, ptr, option);
    if (opcode == GDM_PIN_VALUE_CHANGED) {
        if (const HostPin *p = pin(index)) {
            r.pin = p->description.name;
        }
    }
    ++m_depth;
    intptr_t result;
    {
        const CallScope scope(this);
        result = traced(m_trace, std::move(r),
                        [&] { return record->dispatcher(record, opcode, index, value, ptr, option); });
    }
    --m_depth;
    if (opcode == GDM_CLOSE) {
        m_record = nullptr; // the instance is gone, and with it any notice still due
        m_notices.clear();
    }
    if (m_depth == 0) {
        deliverNotices();
    }
    return result;
}

intptr_t GuiInstance::close() { return dispatch(GDM_CLOSE); }

void GuiInstance::changed(int32_t pin) {
    if (!alive()) {
        return; // no instance to tell; one made later reads what the host holds then
    }
    // A pin without IO_UI_COMMUNICATION belongs to the audio side alone.
    const HostPin *p = this->pin(pin);
    if (p != nullptr && (p->description.flags & IO_UI_COMMUNICATION) == 0) {
        return;
    }
    m_notices.push_back(pin);
    if (m_depth == 0) {
        deliverNotices();
    }
}

void GuiInstance::deliverNotices() {
    // One loop delivers every notice, also those that the notices themselves cause: a notice's own
    // dispatch must not start another loop inside this one.
    if (m_delivering) {
        return;
    }
    m_delivering = true;
    int delivered = 0;
    while (!m_notices.empty() && alive()) {
        if (++delivered > kNoticeLimit) {
            fault("notice-chain", "pin changes keep answering changes; notices dropped");
            m_notices.clear();
            break;
        }
        const int32_t p = m_notices.front();
        m_notices.pop_front();
        dispatch(GDM_PIN_VALUE_CHANGED, p);
    }
    m_delivering = false;
}

bool GuiInstance::setText(int32_t index, std::string text) {
    HostPin *p = mutablePin(index);
    if (p == nullptr) {
        return false;
    }
    if (p->text != text) {
        p->text = std::move(text);
        changed(index);
        if (m_value_listener) {
            m_value_listener(index);
        }
    }
    return true;
}

void GuiInstance::storeText(int32_t index, const char *bytes, std::size_t length) {
    HostPin *p = mutablePin(index);
    if (p == nullptr || (p->text.size() == length && p->text.compare(0, length, bytes, length) == 0)) {
        return;
    }
    // assign() reuses the pin's storage when it is large enough, so a text replaced by one of the
    // same size (a paste over a copy) needs no second buffer.
    p->text.assign(bytes, length);
    changed(index);
    if (m_value_listener) {
        m_value_listener(index);
    }
}

bool GuiInstance::storeBits(int32_t index, uint32_t bits) {
    HostPin *p = mutablePin(index);
    if (p == nullptr) {
        return false;
    }
    if (p->bits != bits) {
        p->bits = bits;
        changed(index);
        if (m_value_listener) {
            m_value_listener(index);
        }
    }
    return true;
}

void GuiInstance::holdBits(int32_t index, uint32_t bits) {
    if (HostPin *p = mutablePin(index)) {
        p->bits = bits;
    }
}

bool GuiInstance::setFloat(int32_t index, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return storeBits(index, bits);
}

bool GuiInstance::setInt(int32_t index, int32_t value) { return storeBits(index, static_cast<uint32_t>(value)); }

std::string GuiInstance::text(int32_t index) const {
    const HostPin *p = pin(index);
    return p != nullptr ? p->text : std::string();
}

float GuiInstance::floatValue(int32_t index) const {
    const HostPin *p = pin(index);
    float value = 0.0f;
    if (p != nullptr) {
        std::memcpy(&value, &p->bits, sizeof value);
    }
    return value;
}

int32_t GuiInstance::intValue(int32_t index) const {
    const HostPin *p = pin(index);
    return p != nullptr ? static_cast<int32_t>(p->bits) : 0;
}

void GuiInstance::fault(const char *rule, std::string message) {
    m_faults.push_back("module fault: " + std::move(message));
    m_fault_rules.push_back(rule);
}

namespace {
bool isGuiCallback(int32_t opcode) {
    switch (opcode) {
    case GAM_SET_PIN_TEXT:
    case GAM_GET_PIN_TEXT:
    case 8:
    case GAM_GET_PIN_VALUE:
    case GAM_SET_PIN_VALUE:
    case GAM_GET_PIN_WIDE_TEXT:
    case 18:
    case 19:
    case 20:
    case 22: return true;
    default: return false;
    }
}
} // namespace

void GuiInstance::checkCallback(const void *record, int32_t opcode, int32_t index) {
    if (!checkCaller(m_record, record, this, opcode,
                     [this](const char *rule, std::string message) { fault(rule, std::move(message)); })) {
        return;
    }
    // Allocates only for a broken rule, as checkCaller.
    const auto call = [opcode] { return "callback " + std::to_string(opcode); };
    if (!isGuiCallback(opcode)) {
        fault("opcode", call() + " is not a user-interface callback code the host knows");
    }
    if (namesPin(opcode) && pin(index) == nullptr) {
        fault("pin-index", call() + " names pin " + std::to_string(index) + ", which the host does not hold");
    }
}

intptr_t SE_CALL GuiInstance::Callback(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                       float option) noexcept {
    // Nothing may be thrown back into the module: a failure of the host's own is kept and ends
    // the session once the module's call has returned.
    return answerGuarded(opcode, [&] {
        return routeCallback<GuiInstance>({"the user-interface side's", "an audio-side instance"},
                                          {record, opcode, index, value, ptr, option});
    });
}

CallRecord GuiInstance::callbackRecord(const CallbackArgs &c) const { return callbackCall(Side::Gui, m_name, c); }

intptr_t GuiInstance::answerOwned(CallRecord r, const CallbackArgs &c) {
    if (namesPin(c.opcode)) {
        if (const HostPin *p = pin(c.index)) {
            r.pin = p->description.name;
        }
    }
    const std::size_t position = m_trace.begin(std::move(r));
    intptr_t result = 0;
    // Nothing may be thrown back into the module: a failure of the host's own is kept and ends
    // the session once the module's call has returned.
    try {
        result = answer(position, c.opcode, c.index, c.value, c.ptr, c.option);
    } catch (const std::bad_alloc &) {
        noteHostFailure("modhost ran out of memory while answering callback " + std::to_string(c.opcode) + " for pin " +
                        std::to_string(c.index));
    } catch (const std::exception &e) {
        noteHostFailure("modhost failed while answering callback " + std::to_string(c.opcode) + ": " + e.what());
    }
    m_trace.finish(position, result);
    return result;
}

void GuiInstance::strayCallback(const char *rule, const std::string &message, const CallbackArgs &c) {
    fault(rule, message);
    traceUnanswered(m_trace, callbackRecord(c));
}

intptr_t GuiInstance::answerText(std::size_t position, const HostPin *p) {
    if (p == nullptr || p->description.datatype != DT_TEXT) {
        return 0; // no text
    }
    if (m_text_answers == TextAnswers::None) {
        return 0;
    }
    if (m_text_answers == TextAnswers::Changing) {
        // Every other read answers the pin's text with more after it.
        m_answer_changed = !m_answer_changed;
        if (m_answer_changed) {
            m_changing_text = p->text.c_str();
            m_changing_text += " and then some more text the module did not see before";
            m_trace.setText(position, m_changing_text);
            return reinterpret_cast<intptr_t>(m_changing_text.c_str());
        }
    }
    // The pin's own bytes: they stay readable until the pin's value next changes, which is
    // past the end of this call; the module copies them at once.
    m_trace.setText(position, p->text.c_str(), std::strlen(p->text.c_str()));
    return reinterpret_cast<intptr_t>(p->text.c_str());
}

intptr_t GuiInstance::answerWideText(const HostPin *p, int32_t value, void *ptr) const {
    const std::u16string wide =
        p != nullptr && p->description.datatype == DT_TEXT ? toUtf16(std::string(p->text.c_str())) : std::u16string();
    if (ptr == nullptr) {
        return static_cast<intptr_t>(wide.size() + 1); // the count, zero unit included
    }
    // Never more than the count the module gave, and always a zero unit within it.
    if (value <= 0) {
        return 0;
    }
    const std::size_t units = std::min(wide.size(), static_cast<std::size_t>(value) - 1);
    auto *buffer = static_cast<char16_t *>(ptr);
    std::copy(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(units), buffer);
    buffer[units] = 0;
    return 0;
}

intptr_t GuiInstance::answer(std::size_t position, int32_t opcode, int32_t index, int32_t value, void *ptr,
                             float option) {
    HostPin *p = mutablePin(index);
    switch (opcode) {
    case GAM_SET_PIN_TEXT: {
        if (ptr == nullptr) {
            fault("argument", "GAM_SET_PIN_TEXT without a text");
            return 0;
        }
        // Only the bytes before the first zero byte travel; they are stored straight into the pin.
        const auto *bytes = static_cast<const char *>(ptr);
        const std::size_t length = std::strlen(bytes);
        m_trace.setText(position, bytes, length);
        if (p != nullptr && p->description.datatype == DT_TEXT) {
            storeText(index, bytes, length);
        }
        return 0;
    }
    case GAM_GET_PIN_TEXT: return answerText(position, p);
    case GAM_GET_PIN_VALUE:
        if (ptr == nullptr) {
            fault("argument", "GAM_GET_PIN_VALUE without a destination");
            return 0;
        }
        {
            const uint32_t bits = p != nullptr ? p->bits : 0;
            std::memcpy(ptr, &bits, sizeof bits);
            if (p != nullptr) {
                m_trace.setNote(position, p->description.datatype == DT_FLOAT
                                              ? "wrote " + floatText(floatValue(index))
                                              : "wrote " + std::to_string(static_cast<int32_t>(bits)));
            }
        }
        return 0;
    case GAM_SET_PIN_VALUE:
        if (p == nullptr) {
            return 0;
        }
        // Which argument carries the value follows from the pin's type: a float in option.
        if (p->description.datatype == DT_FLOAT) {
            setFloat(index, option);
        } else {
            setInt(index, value);
        }
        return 0;
    case GAM_GET_PIN_WIDE_TEXT: return answerWideText(p, value, ptr);
    default: return 0;
    }
}

} // namespace modhost
