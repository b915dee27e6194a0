// The audio side of @NAME@, a stereo gain:
//
//   OUT_L = IN_L * gain,  OUT_R = IN_R * gain
//
// - GAIN sets the gain as a factor, smoothed (Gain.h): a change ramps over 10 ms from the
//   sample the host reports it at. NaN leaves the gain as it is; beyond +-16 counts as +-16.
// - The sample rate: the ramp's length follows the rate the host sets (DM_SET_SAMPLE_RATE, before
//   DM_OPEN or at any time after); a ramp running keeps the length it started with.
// - Output statuses: a static input gives a static output while no ramp runs; the module tells
//   the host so with SendAt on each output, and says "changing" for as long as a ramp runs.
// - While it ramps a process function of its own runs (ProcessRamp); a member scheduled at the
//   ramp's end puts the plain one back.
#ifndef @NAME@_AUDIOMODULE_H
#define @NAME@_AUDIOMODULE_H

#include "SEModule_base.h"
#include "pins.h"

class AudioModule : public SEModule_base {
  public:
    AudioModule(SEHostCallback callback, int32_t host_handle);
    // Installs the process function, then runs the base Open, which sets up the audio-side pins.
    void Open() override;
    bool GetPinProperties(int32_t index, SEPinProperties *properties) override;
    void SetSampleRate(float rate) override;
    void HandleEvent(SEEvent *e) override;
    void OnPinStatusChanged(SEPin *pin) override;

  private:
    // The host's process calls: frames `buffer_offset` to `buffer_offset + sample_frames - 1` of
    // every buffer. The host splits a block where an event falls. noexcept: no exception handler
    // on the way in. No heap use, no host call but what the framework makes.
    void ProcessSteady(int32_t buffer_offset, int32_t sample_frames) noexcept;
    void ProcessRamp(int32_t buffer_offset, int32_t sample_frames) noexcept;
    void StartRamp(float target);
    // Scheduled at the ramp's end.
    void EndRamp();
    // Tells the host the status of both outputs, when it differs from what it was told last.
    void SendOutputStatus(int32_t status);
    int32_t OutputStatus() const;

    // The host writes these: the buffers' addresses into the sample pins' variables before
    // DM_OPEN, GAIN's values into m_gain_value (its first value is the default here), each change
    // followed by a status event at the sample it holds from.
    float *m_in[2] = {nullptr, nullptr};
    float *m_out[2] = {nullptr, nullptr};
    float m_gain_value = 1.0f;

    bool m_ready = false;     // every audio-side pin set up, every buffer there
    float m_gain = 1.0f;      // the gain applied: the last frame's during a ramp
    int32_t m_ramp_frames = 1; // the length of a ramp started now (from the sample rate)
    // The ramp running: from m_ramp_from to m_ramp_to in m_ramp_length frames, m_ramp_done so far.
    bool m_ramping = false;
    float m_ramp_from = 1.0f;
    float m_ramp_to = 1.0f;
    int32_t m_ramp_length = 1;
    int32_t m_ramp_done = 0;
    uint32_t m_ramp_end = 0; // the sample clock EndRamp is scheduled at
    // The inputs' statuses: changing until the host says otherwise.
    int32_t m_in_status[2] = {pins::kChanging, pins::kChanging};
    int32_t m_sent_status = -1; // what the outputs' status was last sent as
};

#endif
