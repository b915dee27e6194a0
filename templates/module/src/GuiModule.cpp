#include "GuiModule.h"

#include "pins.h"

void GuiModule::OnPinValueChanged(SEGuiPin &pin) {
    if (pin.GetIndex() != pins::kLabel) {
        return;
    }
    // GetPin hands out one accessor for the whole library: take it afresh for every call.
    const auto length = static_cast<int32_t>(GetPin(pins::kLabel).GetTextLength());
    GetPin(pins::kLength).SetInt(length);
}
