// A module built on the framework for framework_fuzz: both sides use every service the framework
// offers, so that the fuzzer reaches all of its paths, and each writes what it received and did as
// notes, which the target compares with what the host sent and answered.
//
// Audio side: pins of every data type 0 to 8, with and without a value address, one that is only a
// user-interface pin, one that is both, and IO_REPEAT_LAST on the last one described when the input
// asks. The host's opcodes 8 and 12 (and the module's own process and scheduled functions) run its
// actions: scheduling members, swapping the process function, sending and querying pins, adding
// events, reading and writing pin values, throwing.
//
// User-interface side: reads and writes its pins with every accessor operation, calls the host's
// unnamed codes and records each dispatcher operation with its arguments.
#ifndef TESTS_FUZZ_FRAMEWORK_MODULE_H
#define TESTS_FUZZ_FRAMEWORK_MODULE_H

#include "SEGUI_base.h"
#include "SEModule_base.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

// Closes and destructions, which outlive the instances.
using EndLog = std::vector<std::string>;

// One thing a module operation saw or did.
struct Note {
    enum Kind {
        Status,     // a: pin index, b: the status seen, c: GetStatus() in the handler
        Event2,     // a: time stamp, b: value, c: short value
        Scheduled,  // word: the scheduled member's word, a: 1 when the derived class's member ran
        Code8,      //
        Code8Index, // a: index
        Code12,     // a: value, b: index, word: pointer
        Process,    // a: which process function (0 A, 1 B, 2 C), b: offset, c: frames
        Sends,      // a: the argument of the action
        Threw,      //
        Start,      // a: the flag
        GuiOpcode,  // a: opcode, b: index, c: value, word: pointer, bits: option
        Text,       // text: GetText, a: GetTextLength
        Values,     // bits: GetInt's four bytes, a: GetFloat's
        Wide,       // wide: GetWideText
        Wrote,      // text: what SetText wrote, a: SetInt's value, bits: SetFloat's
        Unnamed,    // a: TestOpcode20's answer, b: SendOpcode8's value
        Answer10,   // a: what OnHostOpcode10 answered
    };
    explicit Note(Kind k) : kind(k) {}
    Kind kind;
    int32_t a = 0, b = 0, c = 0;
    intptr_t word = 0;
    uint32_t bits = 0;
    std::string text;
    std::u16string wide;
};

class FrameworkModule : public SEModule_base {
  public:
    static constexpr int32_t kDescriptions = 14;
    // Frames of the module's own sample buffer: as many as the host's buffers hold.
    static constexpr int32_t kOwnFrames = 257;
    enum Action : int32_t { kSchedule, kSwap, kSends, kAddEvent, kThrow, kValues, kSameSwap, kActions };

    // Describes the first `described` pins of the table; the last of them is marked IO_REPEAT_LAST
    // when `repeat_last` is set.
    FrameworkModule(SEHostCallback callback, int32_t handle, int32_t described, bool repeat_last, EndLog *log);
    ~FrameworkModule() override;

    void OnPinStatusChanged(SEPin *pin) override;
    void Open() override;
    void Close() override;
    bool GetPinProperties(int32_t index, SEPinProperties *properties) override;
    void OnHostCode8() override;
    void OnHostCode8Index(int32_t index) override;
    void OnEventType2(uint32_t time_stamp, int32_t value, int16_t short_value) override;
    void OnHostCode12(int32_t value, int32_t index, void *ptr) override;

    // The description the module gives for `index` (the same as GetPinProperties writes).
    const SEPinProperties &description(int32_t index) const { return m_descriptions[index]; }
    int32_t described() const { return m_described; }
    // The module's own sample buffer (the value address of a DT_FSAMPLE description).
    const float *ownSamples() const { return m_own_samples; }
    bool derived() const { return m_derived; }
    // The word of the virtual scheduled member, whose override runs in the derived class.
    static SEScheduledFunction pingWord();
    // The process function Open installs.
    static SEProcessFunction openProcess();

    std::vector<Note> notes;
    // The bits of CurrentSample of every sample pin in the latest ProcessA, by pin index (-1: none).
    std::vector<int64_t> samples_read;

  protected:
    void noteScheduled(SEScheduledFunction word);
    bool m_derived = false;

  private:
    void act(int32_t action, int32_t argument);
    void sends(int32_t argument);
    void swapTo(int32_t which);
    void touchValues();
    void ProcessA(int32_t buffer_offset, int32_t sample_frames);
    void ProcessB(int32_t buffer_offset, int32_t sample_frames);
    void ProcessC(int32_t buffer_offset, int32_t sample_frames);
    void Tick();
    void ScheduledSwap();
    void ScheduledSends();
    void ScheduledThrow();
    virtual void Ping();

    SEPinProperties m_descriptions[kDescriptions];
    int32_t m_described;
    EndLog *m_log;
    int16_t m_int16 = 0;
    int8_t m_int8 = 0;
    int32_t m_int32 = 0;
    int32_t m_type7 = 0;
    float m_float = 0.0f;
    float m_own_samples[kOwnFrames] = {};
    float *m_own_samples_address = m_own_samples;
    int32_t m_ticks_left = 48;
    int32_t m_next_action = 0;
    int32_t m_b_blocks = 0;
    uint32_t m_mix = 0;
};

// Overrides the virtual scheduled member: ScheduleFunction runs the instance's own version.
class DerivedFrameworkModule : public FrameworkModule {
  public:
    DerivedFrameworkModule(SEHostCallback callback, int32_t handle, int32_t described, bool repeat_last, EndLog *log)
        : FrameworkModule(callback, handle, described, repeat_last, log) {
        m_derived = true;
    }

  private:
    void Ping() override;
};

class FrameworkGui : public SEGUI_base {
  public:
    static constexpr int32_t kPins = 6;

    FrameworkGui(SEHostCallback callback, int32_t handle, EndLog *log);
    ~FrameworkGui() override;

    void OnStart(bool flag) override;
    void Close() override;
    void OnHostOpcode2(int32_t index, void *ptr) override;
    void OnHostOpcode3(void *ptr, float option, SEPoint point) override;
    void OnHostOpcode4(void *ptr, float option, SEPoint point) override;
    void OnHostOpcode5(void *ptr, float option, SEPoint point) override;
    void OnHostOpcode8(void *ptr) override;
    void OnHostOpcode9(void *ptr) override;
    bool OnHostOpcode10() override;
    void OnHostOpcode11(int32_t index) override;
    void OnHostOpcode12(int32_t index) override;
    void OnHostOpcode6(int32_t value, int32_t index, void *ptr) override;
    void OnPinValueChanged(SEGuiPin &pin) override;

    std::vector<Note> notes;
    // What the pin-3 notice writes: the last text read, with a mark.
    std::string nextText() const { return m_text + "|"; }
    int32_t nextInt() const { return m_counter; }
    uint32_t nextFloatBits() const { return m_float_bits; }

  private:
    void noteOpcode(int32_t opcode, int32_t index, int32_t value, void *ptr, float option);

    EndLog *m_log;
    std::string m_text;
    int32_t m_counter = 0;
    uint32_t m_float_bits = 0;
    bool m_answer10 = false;
    char m_scratch[16] = {};
};

} // namespace fuzzing

#endif
