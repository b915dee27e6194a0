// SEPin: one pin of an audio-side instance.
//
// SEModule_base::Open creates all pins at once as the array m_pins, each empty, and sets up with
// Init those that the module describes as audio-side pins. A set-up pin knows its instance, its
// index, its data type and where its value lives; it owns nothing (the value variable belongs to
// the module, the sample buffer to the host).
//
// An empty pin has no module, index (-1), data type (-1) or value location. Events from the host
// that name an empty pin are ignored by SEModule_base::HandleEvent; module code that calls an
// operation of an empty pin fails the contract check "m_module != 0".
#ifndef SE_SDK2_SEPIN_H
#define SE_SDK2_SEPIN_H

#include "se_protocol.h"

class SEModule_base;

class SEPin {
  public:
    SEPin() = default;
    SEPin(const SEPin &) = delete;
    SEPin &operator=(const SEPin &) = delete;
    virtual ~SEPin(); // releases nothing

    // Sets the pin up: called by SEModule_base::Open only, at most once per pin. With a value
    // address the value lives in the module's variable and no host call is made; without one,
    // the pin's own storage holds the value for DT_INT16, DT_INT8, DT_FLOAT and DT_INT32, and the
    // address of the host's sample buffer (asked with AM_PIN_BUFFER) for DT_FSAMPLE.
    void Init(SEModule_base *module, int32_t index, int32_t datatype, void *value_address);

    // A new status from the host (EVT_PIN_STATUS). OnPinStatusChanged sees it in m_status;
    // status 1 is a one-shot and reads 0 again afterwards.
    void ApplyStatus(int32_t status);

    SEModule_base *GetModule() const { return m_module; }
    int32_t GetIndex() const { return m_index; }
    int32_t GetStatus() const { return m_status; }
    int32_t GetDatatype() const { return m_datatype; }
    // The value location: the module's variable, the pin's own storage, or null.
    void *GetValuePtr() const { return m_value; }

    // Host call 0: index = this pin, value = second, pointer = first. Answers the host's word.
    intptr_t Send(intptr_t first, int32_t second);
    // Host call 4 at a sample clock not earlier than the current one (unsigned comparison):
    // index = this pin, value, pointer = the sample clock as a word.
    intptr_t SendAt(uint32_t sampleclock, int32_t value);
    // Host call 1; any non-zero answer is true.
    bool Query();
    // The sample of this DT_FSAMPLE pin's buffer at the current sample clock (two host calls).
    float CurrentSample();

  private:
    void RequireSetUp() const;

    union Storage {
        int16_t int16;
        int8_t int8;
        float float32;
        int32_t int32;
        float *buffer; // DT_FSAMPLE: the host's sample buffer
    };

    void *m_value = nullptr;
    SEModule_base *m_module = nullptr;
    int32_t m_index = -1;
    int32_t m_status = 0;
    int32_t m_datatype = -1;
    Storage m_storage{};
};

#endif
