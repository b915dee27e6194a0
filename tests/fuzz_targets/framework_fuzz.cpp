// Fuzz target: the framework itself, through the test module of framework_module.h, in sessions the
// input decodes as module_session_fuzz does. It reaches what zr_TextStash leaves unused: pins of
// every data type set up by the open scan and IO_REPEAT_LAST, sample buffers and CurrentSample, pin
// statuses, Send, Query and SendAt, events the module adds, scheduled members (a virtual one too),
// process functions swapped from the dispatcher, from a process call and from an event, exceptions
// in each entry, and on the user-interface side every accessor operation and dispatcher opcode.
//
// Input: one byte picks an operation (`Operation`), the bytes after it are its arguments and the
// host's answers; a new audio-side instance takes from it how many pins it describes, whether the
// last repeats and whether it is the derived class. After each call FrameworkChecks holds what the
// module noted and called against what the framework promises.
#include "framework_checks.h"
#include "framework_module.h"
#include "fuzz_host.h"

#include <cstring>

namespace {

using fuzzing::AudioSlot;
using fuzzing::FrameworkGui;
using fuzzing::FrameworkModule;
using fuzzing::FuzzHost;
using fuzzing::GuiSlot;

static_assert(FrameworkModule::kOwnFrames >= FuzzHost::kBufferFrames, "the module's buffer is as long as the host's");

enum Operation : uint8_t {
    kMakeAudio,
    kMakeGui,
    kAudioDispatch,
    kAction,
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
    Session(const uint8_t *data, std::size_t size) : m_in(data, size), m_checks(m_log), m_host(m_in, m_checks) {}

    void run() {
        while (!m_in.empty()) {
            step(static_cast<Operation>(m_in.byte() % kOperations));
        }
        m_host.closeAll();
    }

  private:
    void step(Operation op) {
        switch (op) {
        case kMakeAudio: makeAudio(); break;
        case kMakeGui:
            if (GuiSlot *slot = m_host.freeGui()) {
                auto *gui = new FrameworkGui(FuzzHost::callback(), m_host.nextHandle(), &m_log);
                m_host.attachGui(*slot, gui->GetRecord(), FrameworkGui::kPins);
            }
            break;
        case kAudioDispatch:
            if (AudioSlot *slot = m_host.pickAudio()) {
                audioDispatch(*slot, false);
            }
            break;
        case kAction:
            if (AudioSlot *slot = m_host.pickAudio()) {
                audioDispatch(*slot, true);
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
        case kPinNotice: m_host.noticeSome(FrameworkGui::kPins + 1, 245); break;
        case kHostSetsPin: m_host.setSomePin(FrameworkGui::kPins); break;
        case kCloseAudio: m_host.closeSomeAudio(); break;
        case kCloseGui: m_host.closeSomeGui(); break;
        case kOperations: break;
        }
    }

    void makeAudio() {
        AudioSlot *slot = m_host.freeAudio();
        if (slot == nullptr) {
            return;
        }
        const uint8_t shape = m_in.byte();
        const auto described = static_cast<int32_t>(shape % (FrameworkModule::kDescriptions + 1));
        const bool repeat_last = (shape & 0x40) != 0;
        FrameworkModule *module =
            (shape & 0x80) != 0
                ? new fuzzing::DerivedFrameworkModule(FuzzHost::callback(), m_host.nextHandle(), described, repeat_last,
                                                      &m_log)
                : new FrameworkModule(FuzzHost::callback(), m_host.nextHandle(), described, repeat_last, &m_log);
        m_host.attachAudio(*slot, module->GetRecord(), true);
    }

    // With `action`, opcode 12 (OnHostCode12 runs a module action); else any opcode the host may send.
    void audioDispatch(AudioSlot &slot, bool action) {
        static constexpr int32_t kOpcodes[] = {
            DM_OPEN, DM_SET_SAMPLE_RATE, DM_SET_BLOCK_SIZE, 4, 5, DM_GET_PIN_PROPERTIES, 8, 9, 11, 13, 200, -1};
        int32_t opcode = 12;
        if (!action) {
            const uint8_t pick = m_in.byte();
            opcode = pick < 2 * std::size(kOpcodes) ? kOpcodes[pick % std::size(kOpcodes)] : m_in.i32();
        }
        if (opcode == 7 || opcode == 10 || opcode == DM_CLOSE || (opcode == DM_OPEN && slot.opened)) {
            opcode = 9;
        }
        const int32_t index = m_in.flag() ? m_in.i32() : static_cast<int32_t>(m_in.byte() % 16) - 1;
        const int32_t value = m_in.flag() ? m_in.i32() : static_cast<int32_t>(m_in.u16());
        const uint32_t option_bits = m_in.floatBits();
        SEPinProperties properties = m_host.hostPropertiesRecord();
        m_checks.properties_before = properties;
        m_checks.process_before = slot.process;
        void *pointer = opcode == DM_GET_PIN_PROPERTIES ? static_cast<void *>(&properties) : m_scratch;
        m_host.audioDispatch(slot, opcode, index, value, pointer, option_bits);
    }

    void guiDispatch(GuiSlot &slot) {
        const uint8_t pick = m_in.byte();
        int32_t opcode = pick < 26 ? pick % 13 : pick < 250 ? 13 + pick % 3 : m_in.i32();
        if (opcode == GDM_CLOSE || opcode == GDM_PIN_VALUE_CHANGED) {
            opcode = 13;
        }
        const int32_t index = m_in.flag() ? m_in.i32() : static_cast<int32_t>(m_in.byte() % 6) - 1;
        const int32_t value = m_in.i32();
        const uint32_t option_bits = m_in.floatBits();
        m_host.guiDispatch(slot, opcode, index, value, m_in.flag() ? m_scratch : nullptr, option_bits);
    }

    fuzzing::Input m_in;
    fuzzing::EndLog m_log;
    fuzzing::FrameworkChecks m_checks;
    FuzzHost m_host;
    alignas(8) char m_scratch[64] = {};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Session session(data, size);
    session.run();
    return 0;
}
