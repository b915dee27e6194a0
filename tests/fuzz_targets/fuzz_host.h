// FuzzHost: a host for the fuzz targets whose answers come from the fuzzer's input.
//
// It holds up to kMostInstances instances of each side, drives them through their records as the
// host application does (the dispatchers, the process entry, the event entry) and answers their
// callbacks with values the input picks: pin counts, sample clocks, texts that are missing, short,
// long or different at every call, any float or integer. What it never does is break a rule of the
// protocol that the library relies on, since the library would rightly stop the process:
//   - it sends neither audio opcode 7 nor 10, DM_OPEN once to an instance, and an event only when
//     the instance's clock has reached its time stamp (a clock that never wraps in a session);
//   - it hands back as EVT_RUN_FUNCTION only events the module made, unchanged; it sends a pin
//     status only to an instance that is open and holds pins;
//   - a text it answers stays readable until the module's next callback or the end of the host's
//     call, whichever comes first, then it is freed (so a module that keeps it is caught);
//   - a sample buffer has room for the largest block and one frame more, and the clock of its first
//     frame is never more than a block behind the instance's clock.
// Every callback is checked against the rules a host holds a module to (its own record, during a
// host call into it, known codes, pins the host holds, events not in the past); a broken rule is a
// finding. What a particular module must do besides is for the target's Checks.
#ifndef TESTS_FUZZ_FUZZ_HOST_H
#define TESTS_FUZZ_FUZZ_HOST_H

#include "fuzz_input.h"
#include "se_protocol.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fuzzing {

enum class Side { Audio, Gui };

// One callback as the host received and answered it.
struct Callback {
    Side side = Side::Audio;
    int32_t opcode = 0;
    int32_t index = 0;
    int32_t value = 0;
    void *pointer = nullptr;
    uint32_t option_bits = 0;
    intptr_t answer = 0;
    // GAM_GET_PIN_TEXT: the bytes answered, zero bytes inside included (none when `no_text`);
    // GAM_SET_PIN_TEXT: the bytes received, up to their zero byte.
    std::string text;
    bool no_text = false;
    // GAM_GET_PIN_VALUE: the four bytes written.
    uint32_t written_bits = 0;
    // GAM_GET_PIN_WIDE_TEXT, second call: the units written into the module's buffer.
    std::u16string wide;
    // AM_ADD_EVENT: the event as handed over.
    SEEvent event{};
};

struct AudioSlot {
    SEModuleRecord *record = nullptr; // null: no instance in this slot
    void *instance = nullptr;
    // The host's copy of process_function, read at makeModule and again at each
    // AM_PROCESS_FUNCTION_CHANGED, as the host application keeps it.
    SEProcessFunction process = nullptr;
    bool has_callback = true;
    bool opening = false; // inside DM_OPEN: the only time pins are set up
    bool opened = false;
    int32_t pin_count = 0; // the count answered at the latest DM_OPEN
    uint32_t clock = 0;
    uint32_t buffer_clock = 0; // the sample clock of frame 0 of every sample buffer
    // Per pin, once asked for: kBufferFrames floats, kept while the instance lives.
    std::vector<std::unique_ptr<float[]>> buffers;
    std::vector<SEEvent> events; // handed over by the module, not yet delivered
    int process_changes = 0;     // AM_PROCESS_FUNCTION_CHANGED received
};

struct GuiPinValue {
    std::string text;
    uint32_t bits = 0; // a float or an integer: the host does not tell them apart
};

struct GuiSlot {
    SEGuiRecord *record = nullptr;
    void *instance = nullptr;
    std::vector<GuiPinValue> pins;
    std::vector<int32_t> notices; // pins set during the current call, told afterwards
    int32_t wide_count = 0;       // the count answered at the last first GAM_GET_PIN_WIDE_TEXT
    bool wide_asked = false;
};

class FuzzHost;

// What a target checks after each call into a module, given the callbacks the call made.
class Checks {
  public:
    virtual ~Checks() = default;
    virtual void afterAudioDispatch(FuzzHost &, AudioSlot &, int32_t /*opcode*/, int32_t /*index*/, int32_t /*value*/,
                                    void * /*pointer*/, uint32_t /*option_bits*/, intptr_t /*answer*/) {}
    virtual void afterProcess(FuzzHost &, AudioSlot &, int32_t /*offset*/, int32_t /*frames*/) {}
    virtual void afterEvent(FuzzHost &, AudioSlot &, const SEEvent &) {}
    virtual void afterGuiDispatch(FuzzHost &, GuiSlot &, int32_t /*opcode*/, int32_t /*index*/, int32_t /*value*/,
                                  void * /*pointer*/, uint32_t /*option_bits*/, intptr_t /*answer*/) {}
};

class FuzzHost {
  public:
    static constexpr int kMostInstances = 4;
    static constexpr int32_t kMaxBlock = 256;
    static constexpr int32_t kBufferFrames = kMaxBlock + 1;
    static constexpr int32_t kMostPinCount = 40;
    static constexpr std::size_t kMostEvents = 64;
    static constexpr int kMostEventsAtOneClock = 32;
    static constexpr std::size_t kLongText = 1 << 16;

    FuzzHost(Input &input, Checks &checks);
    ~FuzzHost();
    FuzzHost(const FuzzHost &) = delete;
    FuzzHost &operator=(const FuzzHost &) = delete;

    static SEHostCallback callback();
    int32_t nextHandle() { return ++m_handles; }

    // A free slot, or null when all are taken.
    AudioSlot *freeAudio();
    GuiSlot *freeGui();
    // A live instance picked by the input, or null when there is none.
    AudioSlot *pickAudio();
    GuiSlot *pickGui();
    // Takes over an instance that makeModule (or a constructor) answered; the GUI side holds
    // `pins` pins. An instance made without a callback never calls the host.
    void attachAudio(AudioSlot &slot, SEModuleRecord *record, bool has_callback);
    void attachGui(GuiSlot &slot, SEGuiRecord *record, int32_t pins);

    // Host to module. Opcodes 7 and 10 are refused here (the caller never picks them); DM_CLOSE and
    // GDM_CLOSE empty the slot.
    intptr_t audioDispatch(AudioSlot &slot, int32_t opcode, int32_t index, int32_t value, void *pointer,
                           uint32_t option_bits);
    intptr_t guiDispatch(GuiSlot &slot, int32_t opcode, int32_t index, int32_t value, void *pointer,
                         uint32_t option_bits);
    // One block of `frames` (1 to kMaxBlock): fills the sample buffers from the input, delivers the
    // events due at each sample clock and calls the process entry for the stretches between them.
    void processBlock(AudioSlot &slot, int32_t frames);
    // An event of the host's own at the instance's clock, delivered now. Not EVT_RUN_FUNCTION, and
    // a pin status only to an open instance with pins; nothing to an instance without a callback.
    void deliverHostEvent(AudioSlot &slot, SEEvent event);
    // An event of the host's own for later: queued at a time stamp not before the clock.
    void queueHostEvent(AudioSlot &slot, SEEvent event);
    // An event of the host's own that the input describes: a pin status (to an instance with pins),
    // type 2, the ignored type 6 or any other, delivered now or queued for a later block.
    void hostEvent(AudioSlot &slot, bool later);
    // Closes every instance still open: the user-interface sides first.
    void closeAll();

    // Steps of a session that both session targets take, each on an instance the input picks
    // (nothing when there is none), with their arguments from the input.
    void processSome();         // one block of 1 to kMaxBlock frames
    void eventSome(bool later); // hostEvent
    void closeSomeAudio();      // DM_CLOSE
    void closeSomeGui();        // GDM_CLOSE
    // GDM_PIN_VALUE_CHANGED for one of the instance's `pins` pins, or (for a byte from `wild` up)
    // for any index.
    void noticeSome(int32_t pins, uint8_t wild);
    // The host changes one of the instance's `pins` pins on its own: a text or a number.
    void setSomePin(int32_t pins);
    // The host's DM_GET_PIN_PROPERTIES record: any words, without IO_PATCH_STORE in the flags,
    // since the library tests the patch-store condition on the host's record even for an index it
    // does not describe.
    SEPinProperties hostPropertiesRecord();

    // The callbacks of the latest call into a module (notices to the user interface excluded).
    const std::vector<Callback> &calls() const { return m_calls; }
    // The buffer the host answered AM_PIN_BUFFER with for `pin`, or null.
    const float *pinBuffer(const AudioSlot &slot, int32_t pin) const;

  private:
    friend class CallScope;
    // The callback the modules get. Nothing of the host unwinds into module code.
    static intptr_t SE_CALL entry(void *record, int32_t opcode, int32_t index, int32_t value, void *pointer,
                                  float option) noexcept;
    intptr_t answer(void *record, int32_t opcode, int32_t index, int32_t value, void *pointer, float option);
    intptr_t answerAudio(AudioSlot &slot, Callback &call);
    intptr_t answerGui(GuiSlot &slot, Callback &call);
    intptr_t anyWord();
    const char *lendText(const std::string &text);
    void releaseLentTexts();
    void deliver(AudioSlot &slot, const SEEvent &event);
    void deliverDue(AudioSlot &slot);
    void tellNotices(GuiSlot &slot);
    void fillBuffers(AudioSlot &slot);

    static inline FuzzHost *s_current = nullptr; // the callback reaches the host through it
    Input &m_in;
    Checks &m_checks;
    std::array<AudioSlot, kMostInstances> m_audio;
    std::array<GuiSlot, kMostInstances> m_gui;
    void *m_active = nullptr; // the record of the instance the host is calling now
    int m_notice_depth = 0;
    std::vector<Callback> m_calls;
    std::vector<std::unique_ptr<char[]>> m_lent;
    int32_t m_handles = 0x100;
};

} // namespace fuzzing

#endif
