// Fader: the audio side of zr_Fader, a stereo fader, the example audio module to copy.
//
//   OUT_L = IN_L * level * mute,  OUT_R = IN_R * level * mute
//
// - LEVEL (decibels, seen by both sides) sets the level: 0 dB passes the input unchanged, -6 dB
//   halves it, -inf is silence; above +24 dB counts as +24, NaN leaves the level as it was. A
//   change takes effect at the very sample the host reports it at, with no smoothing.
// - MUTE (audio side only) is a trigger: when the host reports a change and it now holds 0 or less
//   (the fall of `pulse MUTE`), the fader mutes, or unmutes when muted, with a linear ramp of 10 ms
//   so that it does not click. The ramp runs in a process function of its own (ProcessRamp); a
//   member scheduled with ScheduleFunction at the ramp's last sample puts the plain one back.
// - A static input (the host says so with a pin status) gives a static output while no ramp runs:
//   the fader tells the host so with SendAt on each output.
#ifndef ZR_FADER_FADER_H
#define ZR_FADER_FADER_H

#include "SEModule_base.h"

namespace fader {

// The pins, by their index. Every pin has an audio-side pin here, so the audio side's indices
// (which count audio-side descriptions only) are the same as the descriptions'.
enum Pin : int32_t { kInL, kInR, kOutL, kOutR, kLevel, kMute, kPinCount };

// Stream statuses of a pin (the int_value of the host's EVT_PIN_STATUS events, and what the
// module sends of its outputs with SendAt): every sample alike from here on, one change here and
// alike after it, or samples that change.
enum Status : int32_t { kStatic = 0, kOneOff = 1, kChanging = 2 };

constexpr float kMaxLevelDb = 24.0f;
constexpr float kRampSeconds = 0.01f;

// The gain of a level in decibels, as the fader applies it (the tests compute their reference
// with it too).
float GainOf(float level_db);
// Frames of the mute ramp at a sample rate: 10 ms, at least 1.
int32_t RampFrames(float sample_rate);

} // namespace fader

class Fader : public SEModule_base {
  public:
    Fader(SEHostCallback callback, int32_t host_handle);
    void OnPinStatusChanged(SEPin *pin) override;
    void HandleEvent(SEEvent *e) override;
    void Open() override;
    bool GetPinProperties(int32_t index, SEPinProperties *properties) override;

  private:
    // The host's process call: `buffer_offset` is where in the buffers this call's frames start,
    // `sample_frames` how many there are. The host splits a block where an event falls, so each
    // call sees one level and one mute state.
    void ProcessSteady(int32_t buffer_offset, int32_t sample_frames) noexcept;
    void ProcessRamp(int32_t buffer_offset, int32_t sample_frames) noexcept;
    // Scheduled at the ramp's end.
    void EndRamp();
    void StartRamp();
    // Tells the host the status of both outputs, when it differs from what it was told last.
    void SendOutputStatus(int32_t status);
    int32_t OutputStatus() const;

    // The host writes these: the buffers' addresses into the sample pins' variables, the values
    // into LEVEL's and MUTE's (their value addresses), each change followed by a status event.
    float *m_in[2] = {nullptr, nullptr};
    float *m_out[2] = {nullptr, nullptr};
    float m_level_db = 0.0f;
    float m_mute_trigger = 0.0f;

    bool m_ready = false;     // every pin set up, every buffer there
    float m_gain = 1.0f;      // of LEVEL
    float m_mute_gain = 1.0f; // 1 unmuted, 0 muted; between them during a ramp
    bool m_muted = false;
    // The ramp: from m_ramp_from to the target in m_ramp_frames frames; m_ramp_done so far.
    float m_ramp_from = 1.0f;
    int32_t m_ramp_frames = 1;
    int32_t m_ramp_done = 0;
    bool m_ramping = false;
    uint32_t m_ramp_end = 0; // the sample clock EndRamp is scheduled at
    int32_t m_in_status[2] = {fader::kChanging, fader::kChanging};
    int32_t m_sent_status = -1; // what the outputs' status was last sent as
};

#endif
