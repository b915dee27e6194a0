#include "FaderGui.h"

#include "Fader.h"

void FaderGui::OnPinValueChanged(SEGuiPin &pin) {
    // The user-interface side counts pins as the host does, by description; LEVEL is the only
    // one it hears of (MUTE and the sample pins are the audio side's alone).
    if (pin.GetIndex() == fader::kLevel) {
        m_level_db = pin.GetFloat();
    }
}
