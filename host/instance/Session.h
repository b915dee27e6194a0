// Session: one module of a loaded library, hosted as the host application would host it: the
// audio-side and the user-interface-side instance, the pins the audio side describes, and their
// values held by the host.
#ifndef MODHOST_SESSION_H
#define MODHOST_SESSION_H

#include "instance/AudioEngine.h"
#include "instance/AudioInstance.h"
#include "instance/GuiInstance.h"
#include "library/ModuleLibrary.h"
#include "trace/CallTrace.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace modhost {

struct SessionSettings {
    int32_t module = 0;
    float sample_rate = 44100.0f;
    int32_t block_size = 1024;
    // The pin count the host answers to AM_PIN_COUNT; by default the number of the audio side's
    // pins: its audio-side descriptions and the copies below. A careless host answers another.
    std::optional<int32_t> pin_count;
    // How many copies of the last description the host holds when it is an audio-side one with
    // IO_REPEAT_LAST: host pins of their own after the described ones, named NAME+1, NAME+2, ...
    int32_t copies = 0;
};

// The module named by the settings is not in the library, or the library made no instance.
class SessionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Session {
  public:
    // The most pins a module describes that a session holds.
    static constexpr int32_t kPinLimit = 128;

    Session(ModuleLibrary &library, CallTrace &trace, SessionSettings settings);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Makes both instances, sets sample rate and block size, asks the pins, opens and starts.
    // Throws SessionError.
    void start();
    // Closes the user-interface instance, then the audio-side one.
    void finish();
    // Closes one instance; the other runs on.
    void closeAudio();
    void closeGui();
    // Closes what is open and makes both instances again as start() does, with the sample rate,
    // block size and pin count answer now in force. The pins are described anew; a pin that keeps
    // its index and data type keeps the value the host held. Throws SessionError.
    void restart();

    // DM_SET_SAMPLE_RATE and DM_SET_BLOCK_SIZE to the audio side, when it is open (answering what
    // it answered, else 0); either way the setting holds for instances made later.
    intptr_t setSampleRate(float rate);
    intptr_t setBlockSize(int32_t frames);
    // The answer to AM_PIN_COUNT from the next start on: a count, or none for the number of pins
    // described. An open instance has asked already and keeps the count it was given.
    void setPinCountAnswer(std::optional<int32_t> count) { m_settings.pin_count = count; }
    // The copies of an IO_REPEAT_LAST description from the next start on.
    void setCopies(int32_t copies) { m_settings.copies = copies; }
    // The most copies a session holds (with the described pins, at most kPinLimit pins).
    static constexpr int32_t kCopyLimit = 64;
    const SessionSettings &settings() const { return m_settings; }

    AudioInstance &audio() { return m_audio; }
    // The audio side's pins, buffers, feeds and scheduled actions.
    AudioEngine &engine() { return m_engine; }
    const AudioEngine &engine() const { return m_engine; }
    GuiInstance &gui() { return m_gui; }
    const AudioInstance &audio() const { return m_audio; }
    const GuiInstance &gui() const { return m_gui; }
    const std::vector<PinDescription> &pins() const { return m_pins; }
    const ModuleInfo &module() const { return m_module; }
    // Module faults seen by either instance.
    std::vector<std::string> faults() const;
    // Failures of the host's own (memory ran out) while answering either instance.
    std::vector<std::string> hostFailures() const;

  private:
    // Makes both instances and brings them up, as start() describes; `first` for the session's
    // first pair.
    void make(bool first);
    // The host pins that copy the last description (SessionSettings::copies), after it.
    void addCopies();

    ModuleLibrary &m_library;
    SessionSettings m_settings;
    AudioInstance m_audio;
    GuiInstance m_gui;
    AudioEngine m_engine;
    std::vector<PinDescription> m_pins;
    ModuleInfo m_module;
};

} // namespace modhost

#endif
