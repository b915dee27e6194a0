/*
 * Brings up one module as a pair of instances, audio side and user-interface side, and takes them
 * down again. start() checks the module number and hands over to make(), which restart() also uses
 * after finish(). Settings changed along the way stay in m_settings, so the next pair is made with
 * them. The pin list built in make() is what the user-interface instance and the engine both work
 * from.
 */
#include "instance/Session.h"

#include "instance/HostFailures.h"

#include <algorithm>

namespace modhost {

Session::Session(ModuleLibrary &library, CallTrace &trace, SessionSettings settings)
    : m_library(library), m_settings(settings), m_audio(trace, "audio"), m_gui(trace, "gui"), m_engine(m_audio, m_gui) {
}

Session::~Session() { finish(); }

void Session::start() {
    const std::vector<ModuleInfo> modules = m_library.modules();
    // The negative test comes first, so only numbers from 0 up reach the cast; with 3 modules, 0
    // to 2 pass.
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
    // The copies join m_pins before the count below, so they are part of the default answer to
    // AM_PIN_COUNT: 3 audio pins and 2 copies give 5.
    addCopies();
    int32_t audio_pins = 0;
    for (const PinDescription &d : m_pins) {
        audio_pins += (d.flags & IO_UI_COMMUNICATION) == 0 || (d.flags & IO_UI_ALSO_AUDIO) != 0 ? 1 : 0;
    }
    m_audio.setPinCount(m_settings.pin_count.value_or(audio_pins));
    m_gui.setPinsKeepingValues(m_pins);
    // The value addresses and the host's values agree before the module opens.
    m_engine.attach(m_pins, m_audio.pinCount(), first);
    m_audio.open();
    m_gui.start();
}

void Session::addCopies() {
    if (m_pins.empty() || m_settings.copies <= 0) {
        return;
    }
    // Held by value: push_back may move the vector's storage, which would leave a reference to the
    // last element dangling.
    const PinDescription last = m_pins.back();
    const bool audio_side = (last.flags & IO_UI_COMMUNICATION) == 0 || (last.flags & IO_UI_ALSO_AUDIO) != 0;
    if (!audio_side || (last.flags & IO_REPEAT_LAST) == 0) {
        return;
    }
    for (int32_t k = 1; k <= std::min(m_settings.copies, kCopyLimit); ++k) {
        PinDescription copy = last;
        // The index is the position the copy is about to take: after 3 described pins the copies
        // get 3, 4 and so on.
        copy.index = static_cast<int32_t>(m_pins.size());
        copy.name = last.name + "+" + std::to_string(k);
        // A pin of the audio side only, with no variable of the module's.
        copy.flags &= ~(IO_REPEAT_LAST | IO_UI_COMMUNICATION | IO_UI_ALSO_AUDIO);
        copy.value_address = nullptr;
        copy.repeats = last.index;
        m_pins.push_back(std::move(copy));
    }
}

void Session::finish() {
    closeGui();
    closeAudio();
}

void Session::closeAudio() {
    // finish() runs from the destructor and from restart() too, when this side may already be
    // closed, so alive() is asked first.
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
    m_engine.rateChanged(rate);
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

// The qualified name reaches the free function; inside the class the bare name would mean this
// method and recurse.
std::vector<std::string> Session::hostFailures() const { return modhost::hostFailures(); }

} // namespace modhost
