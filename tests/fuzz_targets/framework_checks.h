// FrameworkChecks: what framework_fuzz holds each call into the test module of framework_module.h
// to, from the module's notes and the callbacks it made: the pins the open scan sets up (worked
// out here independently of SEModule_base::Open), the arguments each operation reaches, the
// samples read at the clock, the words handed back, the order of Close and the destructors.
#ifndef TESTS_FUZZ_FRAMEWORK_CHECKS_H
#define TESTS_FUZZ_FRAMEWORK_CHECKS_H

#include "framework_module.h"
#include "fuzz_host.h"

#include <map>
#include <vector>

namespace fuzzing {

// What pin j of an instance must be after DM_OPEN.
struct ExpectedPin {
    bool set_up = false;
    int32_t datatype = -1;
    void *value_address = nullptr;
};

// Pin j is the j-th audio-side description; host pins left over take the last description's type
// when it is an audio-side one marked IO_REPEAT_LAST; any others stay empty.
std::vector<ExpectedPin> expectedPins(const FrameworkModule &module, int32_t count);

class FrameworkChecks : public Checks {
  public:
    explicit FrameworkChecks(EndLog &log) : m_log(log) {}

    // Set by the session before each audio dispatch: the host's record for DM_GET_PIN_PROPERTIES
    // as it was, and the host's copy of the process function.
    SEPinProperties properties_before{};
    SEProcessFunction process_before = nullptr;

    void afterAudioDispatch(FuzzHost &host, AudioSlot &slot, int32_t opcode, int32_t index, int32_t value,
                            void *pointer, uint32_t option_bits, intptr_t answer) override;
    void afterProcess(FuzzHost &host, AudioSlot &slot, int32_t offset, int32_t frames) override;
    void afterEvent(FuzzHost &host, AudioSlot &slot, const SEEvent &event) override;
    void afterGuiDispatch(FuzzHost &host, GuiSlot &slot, int32_t opcode, int32_t index, int32_t value, void *pointer,
                          uint32_t option_bits, intptr_t answer) override;

  private:
    void checkOpen(FuzzHost &host, AudioSlot &slot, FrameworkModule &module);
    void checkCode12(FuzzHost &host, AudioSlot &slot, FrameworkModule &module, const std::vector<Note> &notes,
                     int32_t index, int32_t value, void *pointer, intptr_t answer);
    // Send, Query and SendAt of every set-up pin, from calls[k] on.
    void checkSends(const std::vector<Callback> &calls, std::size_t k, AudioSlot &slot, int32_t argument);
    static void checkPinChanged(const std::vector<Callback> &calls, const std::vector<Note> &notes, int32_t pin,
                                intptr_t answer);

    EndLog &m_log;
    std::map<const AudioSlot *, std::vector<ExpectedPin>> m_pins;
};

} // namespace fuzzing

#endif
