// SEModule_base: the base class of every audio-side instance.
//
// It holds the instance's SEModuleRecord and host callback, answers the dispatcher, turns host
// events into calls, sets up the instance's SEPins from the module's pin descriptions, keeps the
// sample rate, block size and current process function, and offers the module the sample clock,
// events to the host and a replaceable process function.
//
// Instances are made with `new` by makeModule and destroy themselves at DM_CLOSE. The record
// holds the instance's own address, so an instance can be neither copied nor moved.
//
// Tags used below: [host] reached only from a host call through the record; [module] for module
// code, inside a host call.
#ifndef SE_SDK2_SEMODULE_BASE_H
#define SE_SDK2_SEMODULE_BASE_H

#include "SEPin.h"
#include "se_float_bits.h"
#include "se_protocol.h"

#include <type_traits>
#include <utility>

namespace se {

template <class Member> struct MemberOf;
template <class C, class R, class... A> struct MemberOf<R (C::*)(A...)> { using Class = C; };
template <class C, class R, class... A> struct MemberOf<R (C::*)(A...) noexcept> { using Class = C; };

} // namespace se

// A scheduled member operation as the word an EVT_RUN_FUNCTION event carries: a plain function
// made per member that runs it on the instance. The host hands the word back unchanged.
typedef void(SE_CALL *SEScheduledFunction)(class SEModule_base *instance);

class SEModule_base {
  public:
    SEModule_base(SEHostCallback callback, int32_t host_handle);
    SEModule_base(const SEModule_base &) = delete;
    SEModule_base &operator=(const SEModule_base &) = delete;

    // Virtual operations, in slot order. A derived class keeps the order.
    virtual ~SEModule_base();                    // destroys the pins, last to first
    virtual void OnPinStatusChanged(SEPin *pin); // [host] a pin received a status; nothing
    virtual void HandleEvent(SEEvent *e);        // [host] the event entry
    virtual intptr_t Dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr, float option); // [host]
    virtual void Open();                     // [host] DM_OPEN: pin count and pin set-up
    virtual void Close();                    // [host] DM_CLOSE, before destruction; nothing
    virtual void ReservedHook();             // called by nothing; nothing
    virtual void SetSampleRate(float rate);  // [host] DM_SET_SAMPLE_RATE
    virtual void SetBlockSize(int32_t size); // [host] DM_SET_BLOCK_SIZE
    virtual float SampleRate();              // [module] 44100.0 until the host sets it
    virtual int32_t BlockSize();             // [module] 1024 until the host sets it
    // Fills the description of pin `index` and answers true, for indices 0..n-1 without gaps;
    // answers false and writes nothing for every other index. The base describes no pin.
    virtual bool GetPinProperties(int32_t index, SEPinProperties *properties);
    virtual int32_t ReservedQueryA();             // called by nothing; 0
    virtual int32_t ReservedQueryB();             // called by nothing; 0
    virtual void OnHostCode8();                   // [host] dispatcher opcode 8
    virtual void OnHostCode8Index(int32_t index); // [host] opcode 8 with index > 0
    virtual void OnEventType2(uint32_t time_stamp, int32_t value, int16_t short_value); // [host] event type 2
    virtual void OnHostCode12(int32_t value, int32_t index, void *ptr);                 // [host] dispatcher opcode 12

    // The address makeModule hands to the host.
    SEModuleRecord *GetRecord() { return &m_record; }

    // [module] Calls the host with this instance's record first. Without a callback: no call, 0.
    // Defined here so that a process function that only calls the host compiles to that one call,
    // a jump to the host: no test of the callback (see m_call_host) and no handler around it.
    // `option` reaches the host as its own four bytes (se_float_bits.h).
    intptr_t CallHost(int32_t opcode, int32_t index = 0, int32_t value = 0, void *ptr = nullptr, float option = 0.0f) {
        return m_call_host(&m_record, opcode, index, value, ptr, se::FloatOf(se::BitsOf(option)));
    }
    // [module] The host's current sample clock; asked anew at every call.
    uint32_t SampleClock();
    // [module] Pin `index` of m_pins. The instance must have pins, and index be below their count.
    SEPin *GetPin(int32_t index);
    // The number of pins made by Open (the host's count), 0 when there are none.
    int32_t PinCount() const { return m_pin_count; }
    // Clears the record, then answers GetPinProperties for it.
    bool QueryPinProperties(int32_t index, SEPinProperties *properties);
    // [module] Hands the host an event (AM_ADD_EVENT) at a time stamp not earlier than the sample
    // clock. The event lives in this call's own storage; the host copies it.
    intptr_t AddEvent(uint32_t time_stamp, int32_t event_type, int32_t int_value, int32_t int_value2,
                      intptr_t ptr_value);
    // [module] Asks the host to run `operation` on this instance at `time_stamp` (an
    // EVT_RUN_FUNCTION event). Make the operation with ScheduledMember<&Class::Operation>().
    intptr_t ScheduleFunction(uint32_t time_stamp, SEScheduledFunction operation);
    // [module] Installs a process function (make it with ProcessMember<&Class::Member>()). Tells
    // the host with AM_PROCESS_FUNCTION_CHANGED only when the member really changes.
    void SetProcessFunction(SEProcessMember member);
    SEProcessMember GetProcessFunction() const { return m_process_function; }

    // A process member for SetProcessFunction: a plain function that the host calls with the
    // instance address first and that runs Member, a non-virtual `void (int32_t, int32_t)` member
    // of the instance's class, with the host's block position and frame count. Instantiated where
    // the member is defined, the function calls it directly, so the compiler can fold the member
    // (and the CallHost in it) into the function the host calls. If the member throws, the block
    // is lost and the exception goes no further; a member declared noexcept needs no handler for
    // that, and its entry then costs what a plain function making the same calls costs.
    template <auto Member> static SEProcessMember ProcessMember() { return SEProcessMember{&ProcessEntry<Member>, 0}; }

    // A word for ScheduleFunction: a plain function that runs Member, a `void ()` member of the
    // instance's class, virtual or not (a virtual one runs the instance's own override).
    template <auto Member> static SEScheduledFunction ScheduledMember() { return &ScheduledEntry<Member>; }

  protected:
    // The process function of a fresh instance: does nothing.
    void ProcessNothing(int32_t buffer_offset, int32_t sample_frames) noexcept;

    SEHostCallback seaudioMaster;
    SEModuleRecord m_record;
    float m_sample_rate;
    int32_t m_block_size;
    SEPin *m_pins;
    int32_t m_pin_count; // the length of m_pins
    bool m_pins_lost;    // the host counted pins, but the heap could not hold their array
    SEProcessMember m_process_function;

  private:
    // What CallHost calls: seaudioMaster, or NoHost for an instance made without a callback, so
    // that a call needs no test first.
    SEHostCallbackNoThrow m_call_host;
    static intptr_t SE_CALL NoHost(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                   float option) noexcept;

    template <class T> static T &From(void *instance) noexcept {
        static_assert(std::is_base_of<SEModule_base, T>::value, "a member of an SEModule_base class");
        return *static_cast<T *>(static_cast<SEModule_base *>(instance));
    }

    template <auto Member>
    static void SE_CALL ProcessEntry(void *instance, int32_t buffer_offset, int32_t sample_frames) noexcept {
        using T = typename se::MemberOf<decltype(Member)>::Class;
        if constexpr (noexcept((std::declval<T &>().*Member)(buffer_offset, sample_frames))) {
            // A noexcept member throws nothing: no handler stays on the stack around it, and the
            // entry costs what a plain function making the member's calls costs.
            (From<T>(instance).*Member)(buffer_offset, sample_frames);
        } else {
            try {
                (From<T>(instance).*Member)(buffer_offset, sample_frames);
            } catch (...) {
                // Nothing may unwind into the host; the block is lost.
            }
        }
    }

    template <auto Member> static void SE_CALL ScheduledEntry(SEModule_base *instance) {
        using T = typename se::MemberOf<decltype(Member)>::Class;
        (From<T>(instance).*Member)();
    }

    void DestroyPins();

    // The record's entries.
    static intptr_t SE_CALL dispatcher(SEModuleRecord *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                       float option) noexcept;
    static void SE_CALL event_function(void *instance, SEEvent *e) noexcept;
};

#endif
