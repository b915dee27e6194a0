// The audio side of @NAME@: Output is Input times Gain.
#ifndef @NAME@_AUDIOMODULE_H
#define @NAME@_AUDIOMODULE_H

#include "SEModule_base.h"

class AudioModule : public SEModule_base {
  public:
    AudioModule(SEHostCallback callback, int32_t host_handle);
    // Installs Process, then runs the base Open, which sets up the audio-side pins.
    void Open() override;
    bool GetPinProperties(int32_t index, SEPinProperties *properties) override;

  private:
    // Runs for every block; noexcept, so its entry needs no exception handler. No heap use here.
    void Process(int32_t buffer_offset, int32_t sample_frames) noexcept;

    float m_gain = 1.0f; // Gain's value: the host writes it here
    float m_finite_gain = 1.0f;
};

#endif
