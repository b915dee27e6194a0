/*
 * Links a user-interface instance with the host in both directions. The constructor fills a record
 * whose static entry finds the instance again, and Dispatch turns each opcode into a call of a
 * virtual method, which a derived class overrides where it wants to act. Calls to the host leave
 * through CallHost, which passes the same record to say who is calling. The accessor behind GetPin
 * is shared by the whole library, so a reference from it holds only until the next GetPin of any
 * instance.
 */
#include "SEGUI_base.h"

#include "se_constinit.h"
#include "se_contract.h"
#include "se_float_bits.h"

#include <cstring>

namespace {

// Serves GetPin for every instance of every user-interface class in the library. Initialized
// when the library is mapped, not by code run at load: the library runs nothing of its own then.
SE_CONSTINIT SEGuiPin g_shared_pin(0, nullptr);
static_assert(SEGuiPin(0, nullptr).GetIndex() == 0, "SEGuiPin(0, nullptr) is a constant expression");

} // namespace

SEGUI_base::SEGUI_base(SEHostCallback callback, int32_t host_handle) : seaudioMaster(callback) {
    // Clears the whole record first, so the reserved words the host expects to be 0 need no line
    // of their own.
    std::memset(&m_record, 0, sizeof m_record);
    m_record.magic = SE_GUI_RECORD_MAGIC;
    m_record.version = 1;
    m_record.dispatcher = &SEGUI_base::GuiDispatcher;
    m_record.host_handle = host_handle;
    // Stored as a pointer to this base class, the same type GuiDispatcher casts it back to.
    m_record.instance = this;
}

SEGUI_base::~SEGUI_base() = default;

intptr_t SE_CALL SEGUI_base::GuiDispatcher(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                           float option) noexcept {
    SEGUI_base *self = static_cast<SEGUI_base *>(static_cast<SEGuiRecord *>(record)->instance);
    try {
        return self->Dispatch(opcode, index, value, ptr, se::FloatOf(se::BitsOf(option)));
    } catch (...) {
        // No exception reaches the host: the operation is abandoned and the host gets 0.
        return 0;
    }
}

intptr_t SEGUI_base::Dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr, float option) {
    // The cast also catches negative opcodes: -1 becomes 4294967295 and is refused with the rest
    // above 12.
    if (static_cast<uint32_t>(opcode) > 12) {
        return 0;
    }
    switch (opcode) {
    // Only an index of exactly 1 gives true; other non-zero values count as false.
    case GDM_START: OnStart(index == 1); break;
    case GDM_CLOSE:
        Close();
        // Close runs first, while the derived object is still whole. A derived destructor may
        // still call the host, since the callback and record of the base outlive it. After this
        // line no member may be touched, so the answer is returned at once, and the instance must
        // have been made with new.
        delete this;
        return 1;
    case 2: OnHostOpcode2(index, ptr); break;
    // `option` is handed on as its four bytes (se_float_bits.h).
    case 3: OnHostOpcode3(ptr, se::FloatOf(se::BitsOf(option)), SEPoint{index, value}); break;
    case 4: OnHostOpcode4(ptr, se::FloatOf(se::BitsOf(option)), SEPoint{index, value}); break;
    case 5: OnHostOpcode5(ptr, se::FloatOf(se::BitsOf(option)), SEPoint{index, value}); break;
    case 6: OnHostOpcode6(value, index, ptr); break;
    case GDM_PIN_VALUE_CHANGED: {
        // A local accessor, separate from the shared one, so a handler can call GetPin for other
        // pins without changing the pin it was told about. It ends with the notice and must not be
        // kept.
        SEGuiPin pin(index, this);
        OnPinValueChanged(pin);
        break;
    }
    case 8: OnHostOpcode8(ptr); break;
    case 9: OnHostOpcode9(ptr); break;
    case 10: return OnHostOpcode10() ? 1 : 0;
    case 11: OnHostOpcode11(index); break;
    case 12: OnHostOpcode12(index); break;
    }
    return 0;
}

void SEGUI_base::OnStart(bool) {}
void SEGUI_base::Close() {}
void SEGUI_base::OnHostOpcode2(int32_t, void *) {}
void SEGUI_base::OnHostOpcode3(void *, float, SEPoint) {}
void SEGUI_base::OnHostOpcode4(void *, float, SEPoint) {}
void SEGUI_base::OnHostOpcode5(void *, float, SEPoint) {}
void SEGUI_base::OnHostOpcode8(void *) {}
void SEGUI_base::OnHostOpcode9(void *) {}
bool SEGUI_base::OnHostOpcode10() { return false; }
void SEGUI_base::OnHostOpcode11(int32_t) {}
void SEGUI_base::OnHostOpcode12(int32_t) {}
void SEGUI_base::OnHostOpcode6(int32_t, int32_t, void *) {}
void SEGUI_base::OnPinValueChanged(SEGuiPin &) {}

intptr_t SEGUI_base::CallHost(int32_t opcode, int32_t index, int32_t value, void *ptr, float option) {
    se::Contract(seaudioMaster != nullptr, "seaudioMaster", "SEGUI_base", 134);
    return seaudioMaster(&m_record, opcode, index, value, ptr, se::FloatOf(se::BitsOf(option)));
}

SEGuiPin &SEGUI_base::GetPin(int32_t index) {
    // Overwrites the one shared accessor: after a reference from GetPin(0), a call of GetPin(3)
    // makes that same reference stand for pin 3. Fetch it anew for each use.
    g_shared_pin = SEGuiPin(index, this);
    return g_shared_pin;
}

intptr_t SEGUI_base::SendOpcode8(int32_t index, int32_t value, void *ptr) {
    return CallHost(8, index, value, ptr, 0.0f);
}

intptr_t SEGUI_base::SendOpcode18(void *ptr) { return CallHost(18, 0, 0, ptr, 0.0f); }

intptr_t SEGUI_base::SendOpcode19(void *ptr) { return CallHost(19, 0, 0, ptr, 0.0f); }

// Any non-zero answer becomes true, negative ones included, while the two senders above return the
// host's answer unchanged.
bool SEGUI_base::TestOpcode20(void *ptr) { return CallHost(20, 0, 0, ptr, 0.0f) != 0; }
