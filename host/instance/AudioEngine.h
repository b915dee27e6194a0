// AudioEngine: the host's side of an audio-side instance's pins, as a host's processing loop
// drives them.
//
// Pins on the audio side are counted as the module's framework counts them: pin j is the j-th
// description that has an audio-side pin (no IO_UI_COMMUNICATION, or IO_UI_ALSO_AUDIO with it),
// then, when the last such description carries IO_REPEAT_LAST, copies of it up to the pin count.
//
// The rules the engine keeps:
// - Every sample buffer (handed out by AM_PIN_BUFFER, or written into a sample pin's value
//   address) is AudioInstance::kMaxBlockFrames long plus a guard zone, made once and kept at its
//   address for the life of the session: no block size runs past it.
// - An input with a value address gets the value the host holds written there by data type (a
//   float, a 32-, 16- or 8-bit integer, a text's address; a sample pin the address of its buffer)
//   before DM_OPEN, and again whenever the value changes, followed at once by an EVT_PIN_STATUS
//   event at the sample clock of the change with the status "one-off". A change made between
//   blocks is told at the next block's first sample, once its inputs are in place, with the value
//   it made. An output that is no sample pin is the module's: read back after every block.
// - A sample input is fed by a Signal: the engine fills its buffer before each block and sends the
//   signal's stream status (changing, static) at the sample where a feed starts. A new instance
//   (attach) starts from silent buffers and without feeds.
// - Actions scheduled with at() run when processing reaches their sample, counted from the first
//   sample processed; the block is split there.
// - A module's Send and SendAt of a pin (callbacks 0 and 4) tell the host the stream status of
//   that pin from now on or from the given sample clock; Query (callback 1) answers 1 for every
//   pin of the audio side: the host feeds every input and reads every output.
#ifndef MODHOST_AUDIOENGINE_H
#define MODHOST_AUDIOENGINE_H

#include "instance/AudioInstance.h"
#include "instance/AudioPin.h"
#include "instance/GuiInstance.h"
#include "instance/SampleStats.h"
#include "instance/Signal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace modhost {

class AudioEngine {
  public:
    AudioEngine(AudioInstance &audio, GuiInstance &gui);
    ~AudioEngine();
    AudioEngine(const AudioEngine &) = delete;
    AudioEngine &operator=(const AudioEngine &) = delete;

    // After the pins are described and the pin count is known, before DM_OPEN: maps the audio-side
    // pins. For the session's first instance the host takes each value it holds from the module's
    // variable at the pin's value address (the module's default); for an instance made again it
    // writes the values it holds there. Sample pins with a value address get their buffer's address
    // either way. Feeds and scheduled actions of an earlier instance go.
    void attach(const std::vector<PinDescription> &pins, int32_t pin_count, bool first);

    const std::vector<AudioPin> &pins() const { return m_pins; }
    // The audio-side pin of a host pin (a description's index), or null.
    const AudioPin *audioPin(int32_t host_pin) const;
    // The sample inputs and outputs, as host pin indices, in the order they are described.
    std::vector<int32_t> sampleInputs() const;
    std::vector<int32_t> sampleOutputs() const;

    // A sample pin's buffer (host pin index) is the engine's: what is in it is copied in and out
    // here, by positions from its start, where the block's samples begin. A buffer holds
    // kBufferFrames samples: the longest block and the guard zone after it. Each call is made
    // safe for any span: positions outside the buffer are left out. A pin that is not a sample
    // pin of the audio side has no samples (nothing is written, a read answers false or empty).
    static constexpr int32_t kBufferFrames = AudioInstance::kMaxBlockFrames + AudioInstance::kGuardFrames;
    bool hasSamples(int32_t host_pin) const;
    // Writes `frames` samples from `samples` at position `from` on.
    bool writeSamples(int32_t host_pin, const float *samples, int32_t frames, int32_t from = 0);
    // Writes the bit pattern `bits` at positions [from, to): a guard zone, or a mark of samples
    // not written yet. Samples are filled and compared as bit patterns, never as float values:
    // on x87 a signalling NaN loaded as a float turns quiet.
    bool fillSamples(int32_t host_pin, uint32_t bits, int32_t from, int32_t to);
    // Copies `frames` samples from position `from` on to `out`, bit for bit.
    bool readSamples(int32_t host_pin, float *out, int32_t frames, int32_t from = 0);
    // A copy of `frames` samples from position `from` on (empty for a pin without samples).
    std::vector<float> samples(int32_t host_pin, int32_t frames, int32_t from = 0);
    // The first position in [from, to) whose sample holds the bit pattern `bits` (`holding`) or
    // another one (not `holding`); -1 for none.
    int32_t findBits(int32_t host_pin, uint32_t bits, bool holding, int32_t from, int32_t to);
    // The block's first `frames` samples of the sample pins `pins`, interleaved into `frames_out`
    // (pin k is channel k of every frame), as a sound file takes them. A pin without samples
    // gives silence.
    void drainInterleaved(const std::vector<int32_t> &pins, int32_t frames, float *frames_out);

    // Feeds a sample input from now on (the rest of the block when an action inside one does
    // it); null leaves the buffer to the caller, who writes it before each block.
    void feed(int32_t host_pin, std::unique_ptr<Signal> signal);
    const Signal *feedOf(int32_t host_pin) const;

    // One block of `frames` frames (at most kMaxBlockFrames once a buffer is out): fills the fed inputs, runs the
    // actions due in it at their samples and processes the stretches between them, delivering the events.
    void runBlock(int32_t frames);
    // One block of the block size in force.
    void runBlock() { runBlock(m_audio.blockFrames()); }
    // Samples processed since the session started (not the 32-bit sample clock).
    uint64_t samplesProcessed() const { return m_processed; }
    // Inside a block, the sample (counted as samplesProcessed) that an action runs at; between
    // blocks, samplesProcessed.
    uint64_t position() const { return m_processed + m_offset; }

    // Runs `action` when processing reaches `sample` (counted from the first sample processed):
    // before the block that starts there, or inside the block that holds it, which is split there.
    // Actions due at one sample run in the order they were given. A sample already processed runs
    // the action before the next block.
    void at(uint64_t sample, std::function<void()> action);
    // The actions given with `at` that have not run (a script's `at` commands past the end of a
    // render). What the host defers of its own, a change told at the next block's first sample or
    // a host event's value, is not counted: no block ran for it, none was asked for.
    std::size_t actionsPending() const;

    // What each sample pin's buffer held over the blocks since the last resetStats (inputs and
    // outputs alike, as they stand after the block is processed); empty for any other pin.
    SampleStats stats(int32_t host_pin) const;
    void resetStats();
    // Whether blocks add to those figures (on from the start). A run that can no longer ask for
    // them (a render once its script has run) turns it off: gathering them costs more than the
    // blocks themselves for a module that does little a sample.
    void setMeasuring(bool on) { m_measuring = on; }
    // The stream status the module last gave an output (Send/SendAt), or the one the host last
    // sent an input.
    int32_t streamStatus(int32_t host_pin) const;

    // An EVT_PIN_STATUS event of the host's own, `frames` samples from where processing is: when
    // processing reaches it, the pin's value (if it has a value address) is written there and the
    // event delivered, so that it carries the value the host holds. Any other event goes to the
    // instance's queue as it is. The event's time_stamp is set from `frames`.
    void hostEvent(uint32_t frames, SEEvent event);

    // Writes a host pin's value to its value address and tells the audio side with a status event
    // now (the script's and the user-interface side's changes come here through the
    // GuiInstance's value listener).
    void valueChanged(int32_t host_pin);
    // DM_SET_SAMPLE_RATE went to the audio side: the feeds follow the new rate.
    void rateChanged(double rate);

  private:
    struct Action {
        uint64_t sample;
        uint64_t order;
        std::function<void()> run;
        bool own; // the host's own (a change told between blocks, a host event's value), not given with `at`
    };
    struct SampleState {
        std::unique_ptr<Signal> signal;
        SampleStats stats;
        int32_t status = kStreamStatic;
        // A module's SendAt: the status from this clock on.
        bool status_due = false;
        uint32_t status_clock = 0;
        int32_t due_status = 0;
        // The buffer's samples, once looked up: the instance keeps each at its address.
        float *samples = nullptr;
    };
    AudioPin *pinAt(int32_t audio_index);
    // The value the host holds (or `bits`) written to the pin's value address by data type; a
    // text pin gets the address of the host's text.
    void writeValue(const AudioPin &pin);
    void writeValue(const AudioPin &pin, uint32_t bits);
    void readValue(const AudioPin &pin);
    void sendStatus(const AudioPin &pin, int32_t status);
    // Tells the audio side of a change of an input: its value written and a one-off status, or a
    // sample input's stream status; between blocks, at the next block's first sample.
    void tell(const AudioPin &pin);
    // `at` for what the host itself defers.
    void atOwn(uint64_t sample, std::function<void()> action);
    void tellNow(const AudioPin &pin, uint32_t bits, int32_t status);
    uint32_t heldBits(const AudioPin &pin) const;
    intptr_t pinCall(int32_t opcode, int32_t index, int32_t value, void *ptr);
    SampleState &state(const AudioPin &pin);
    // The samples of a sample pin's buffer (made at the first request), or null.
    float *samplesOf(const AudioPin &pin);
    float *samplesOf(int32_t host_pin);

    AudioInstance &m_audio;
    GuiInstance &m_gui;
    std::vector<AudioPin> m_pins;
    std::vector<SampleState> m_states; // by audio index
    std::vector<Action> m_actions;
    // drainInterleaved's pins and their buffers, kept for the next block.
    std::vector<int32_t> m_drain_pins;
    std::vector<const float *> m_drain;
    uint64_t m_order = 0;
    uint64_t m_processed = 0;
    uint32_t m_offset = 0; // where in the running block an action runs
    uint32_t m_block = 0;  // frames of the running block
    bool m_in_block = false;
    bool m_measuring = true;
};

} // namespace modhost

#endif
