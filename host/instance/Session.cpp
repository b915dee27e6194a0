#include "instance/Session.h"

#include "instance/HostFailures.h"

namespace modhost {

Session::Session(ModuleLibrary &library, CallTrace &trace, SessionSettings settings)
    : m_library(library), m_settings(settings), m_audio(trace, "audio"), m_gui(trace, "gui"), m_engine(m_audio, m_gui) {}

Session::~Session() { finish(); }

void Session::start() {
    const std::vector<ModuleInfo> modules = m_library.modules();
    if (m_settings.module < 0 || static_cast<std::size_t>(m_settings.module) >= modules.size()) {
        throw SessionError("'" + m_library.path() + "' has no module " + std::to_string(m_settings.module) +
                           " (it has " + std::to_string(modules.size()) + ")");
    }
    m_module = modules[static_cast<std::size_t>(m_settings.module)];
    make(true);
}

void Session::make(bool first) {
    SEModuleRecord *audio = m_audio.make(m_library, m_settings.module);
    if (audio == nullptr) {
        throw SessionError("module " + std::to_string(m_settings.module) + " made no audio-side instance");
    }
    m_audio.attach(audio);
    SEGuiRecord *gui = m_gui.make(m_library, m_settings.module);
    if (gui == nullptr) {
        throw SessionError("module " + std::to_string(m_settings.module) + " made no user-interface instance");
    }
    m_gui.attach(gui);

    m_audio.setSampleRate(m_settings.sample_rate);
    m_audio.setBlockSize(m_settings.block_size);
    // A host holds a bounded number of pins; a module that describes pins without end gets the
    // first ones (the pin checks report the endless list).
    m_pins = m_audio.describePins(kPinLimit);
    m_audio.setPinCount(m_settings.pin_count.value_or(static_cast<int32_t>(m_pins.size())));
    m_gui.setPinsKeepingValues(m_pins);
    // The value addresses and the host's values agree before the module opens.
    m_engine.attach(m_pins, m_audio.pinCount(), first);
    m_audio.open();
    m_gui.start();
}

void Session::finish() {
    closeGui();
    closeAudio();
}

void Session::closeAudio() {
    if (m_audio.alive()) {
        m_audio.close();
    }
}

void Session::closeGui() {
    if (m_gui.alive()) {
        m_gui.close();
    }
}

void Session::restart() {
    finish();
    make(false);
}

intptr_t Session::setSampleRate(float rate) {
    m_settings.sample_rate = rate;
    return m_audio.alive() ? m_audio.setSampleRate(rate) : 0;
}

intptr_t Session::setBlockSize(int32_t frames) {
    m_settings.block_size = frames;
    return m_audio.alive() ? m_audio.setBlockSize(frames) : 0;
}

std::vector<std::string> Session::faults() const {
    std::vector<std::string> out = m_audio.faults();
    out.insert(out.end(), m_gui.faults().begin(), m_gui.faults().end());
    const std::vector<std::string> unowned = unownedCallbacks();
    out.insert(out.end(), unowned.begin(), unowned.end());
    return out;
}

std::vector<std::string> Session::hostFailures() const { return modhost::hostFailures(); }

} // namespace modhost
